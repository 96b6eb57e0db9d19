#pragma once

#include <exception>
#include <string>

namespace Orvex::ColourCorrection {

// A LUT file that cannot be used; what() is the reason, Detail() what the system said.
class LutLoadError : public std::exception {
public:
    explicit LutLoadError(std::string message, std::string detail = {})
        : message_(std::move(message)), detail_(std::move(detail))
    {
    }
    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& Detail() const { return detail_; }

private:
    std::string message_;
    std::string detail_;
};

} // namespace Orvex::ColourCorrection
