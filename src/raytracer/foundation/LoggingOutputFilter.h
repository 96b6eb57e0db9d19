#pragma once
// The last step of the log: each chunk goes to the text signal, then to the file.
#include <boost/signals2/signal.hpp>

#include <memory>
#include <ostream>
#include <string>
#include <string_view>

namespace Orvex::LogDetail {

class LoggingOutputFilter {
public:
  using TextSignal = boost::signals2::signal<void(const std::string&)>;

  LoggingOutputFilter();

  // Listeners run at once on the calling thread, in connection order, before the
  // device sees the chunk. The device's own state is not reported back.
  void Write(std::ostream& device, std::string_view chunk) const;

  boost::signals2::connection Connect(const TextSignal::slot_type& slot) const;

private:
  std::shared_ptr<TextSignal> signal;
};

}  // namespace Orvex::LogDetail
