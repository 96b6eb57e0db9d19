#pragma once

#include <typeinfo>

namespace Orvex {

// A reference refused a node of another class. The text is the one the engine has always reported.
class BadCast : public std::bad_cast {
public:
    const char* what() const noexcept override { return "bad cast"; }
};

} // namespace Orvex
