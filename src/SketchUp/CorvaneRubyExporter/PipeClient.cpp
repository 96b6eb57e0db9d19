/*
 * Hands the cancel signal and suffix to a new client-role NamedPipeIO and shares its ownership
 * with the caller.
 */
#include "CorvaneRubyExporter/PipeClient.h"

namespace Orvex {

std::shared_ptr<NamedPipeIO> OpenClientPipe(const std::shared_ptr<NamedPipeIO::CancelSignal>& cancelSignal,
                                            const std::wstring& suffix, const std::optional<std::wstring>&) {
  return std::make_shared<NamedPipeIO>(NamedPipeIO::Role::Client, cancelSignal, suffix);
}

}  // namespace Orvex
