#pragma once
// The MD5 message digest of RFC 1321.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace CorvaneRubyExtension {

std::array<std::uint8_t, 16> Md5Digest(std::string_view bytes);
// Two lower-case hex digits per byte, in order.
std::string DigestToHex(const std::array<std::uint8_t, 16>& digest);

}  // namespace CorvaneRubyExtension
