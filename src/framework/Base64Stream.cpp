#include "framework/Base64Stream.h"

#include <array>

namespace fw {

namespace {

constexpr unsigned char kSkip = 0xFF;

constexpr std::array<unsigned char, 256> MakeTable() {
  std::array<unsigned char, 256> table{};
  for (auto& value : table) value = kSkip;
  const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (unsigned i = 0; i < 64; ++i)
    table[static_cast<unsigned char>(alphabet[i])] = static_cast<unsigned char>(i);
  return table;
}

constexpr std::array<unsigned char, 256> kTable = MakeTable();

}  // namespace

void Base64Stream::FlushIncomplete(std::string& out) {
  // One leftover character holds fewer than eight bits: nothing to emit.
  if (count_ >= 2) out += static_cast<char>((values_[0] << 2) | (values_[1] >> 4));
  if (count_ >= 3) out += static_cast<char>(((values_[1] & 0x0F) << 4) | (values_[2] >> 2));
  count_ = 0;
}

std::string Base64Stream::Decode(const std::string& chunk) {
  std::string out;
  out.reserve(chunk.size() / 4 * 3 + 3);
  for (char c : chunk) {
    if (c == '=') {
      // Padding ends the group; a second '=' finds the group empty and does nothing.
      FlushIncomplete(out);
      continue;
    }
    unsigned char value = kTable[static_cast<unsigned char>(c)];
    if (value == kSkip) continue;
    values_[count_++] = value;
    if (count_ == 4) {
      out += static_cast<char>((values_[0] << 2) | (values_[1] >> 4));
      out += static_cast<char>(((values_[1] & 0x0F) << 4) | (values_[2] >> 2));
      out += static_cast<char>(((values_[2] & 0x03) << 6) | values_[3]);
      count_ = 0;
    }
  }
  return out;
}

std::string Base64Stream::FinishDecoding() {
  std::string out;
  FlushIncomplete(out);
  return out;
}

}  // namespace fw
