#pragma once
// A digest of bytes, for keys that stand for long texts.
#include <string>
#include <string_view>

namespace fw {

// The SHA-256 of the bytes, as 64 lower-case hex digits.
std::string Sha256Hex(std::string_view bytes);

}  // namespace fw
