#pragma once

#include <exception>
#include <string>

namespace Orvex::ColourCorrection {

// A LUT file that cannot be used; what() is the reason.
class LutLoadError : public std::exception {
public:
    explicit LutLoadError(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

} // namespace Orvex::ColourCorrection
