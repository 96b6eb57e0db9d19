#pragma once

#include <exception>

namespace Orvex {

// The header, the table or the tiles of a cache file could not be written.
class TextureCacheException : public std::exception {
public:
    const char* what() const noexcept override { return "Unable to create or write to texture cache file"; }
};

} // namespace Orvex
