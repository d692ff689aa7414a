// The audio platform's status codes and four-character codes, shared by the audio layer and
// the loopback host (the plug-in itself keeps its own interface header and links nothing of
// ours). Header only.
#pragma once

#include <cstdint>

namespace orbo {

using OSStatus = std::int32_t;
inline constexpr OSStatus noErr = 0;

// Four-character codes are packed big-endian: 'abcd' → 0x61626364.
constexpr std::uint32_t fourCharCode(const char (&c)[5]) {
    return (std::uint32_t(std::uint8_t(c[0])) << 24) | (std::uint32_t(std::uint8_t(c[1])) << 16) |
           (std::uint32_t(std::uint8_t(c[2])) << 8) | std::uint32_t(std::uint8_t(c[3]));
}

} // namespace orbo
