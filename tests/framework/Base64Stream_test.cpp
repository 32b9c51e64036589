#include "framework/Base64Stream.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace fw {
namespace {

// Base64 with '=' padding, wrapped at 76 characters with CR LF as mail and news posters do.
std::string Encode(const std::string& data, bool pad = true) {
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string flat;
  for (size_t i = 0; i < data.size(); i += 3) {
    unsigned b0 = static_cast<unsigned char>(data[i]);
    unsigned b1 = i + 1 < data.size() ? static_cast<unsigned char>(data[i + 1]) : 0;
    unsigned b2 = i + 2 < data.size() ? static_cast<unsigned char>(data[i + 2]) : 0;
    flat += alphabet[b0 >> 2];
    flat += alphabet[((b0 & 3) << 4) | (b1 >> 4)];
    if (i + 1 < data.size())
      flat += alphabet[((b1 & 15) << 2) | (b2 >> 6)];
    else if (pad)
      flat += '=';
    if (i + 2 < data.size())
      flat += alphabet[b2 & 63];
    else if (pad)
      flat += '=';
  }
  std::string wrapped;
  for (size_t i = 0; i < flat.size(); i += 76) wrapped += flat.substr(i, 76) + "\r\n";
  return wrapped;
}

std::string RandomBytes(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string out(size, '\0');
  for (auto& c : out) c = static_cast<char>(random());
  return out;
}

// Feeds the text in chunks whose sizes cycle through the pattern.
std::string DecodeInChunks(const std::string& text, const std::vector<size_t>& pattern) {
  Base64Stream stream;
  std::string out;
  size_t at = 0;
  for (size_t k = 0; at < text.size(); ++k) {
    size_t size = pattern[k % pattern.size()];
    out += stream.Decode(text.substr(at, size));
    at += size;
  }
  return out + stream.FinishDecoding();
}

TEST(Base64StreamTest, AnyCuttingGivesTheSameBytes) {
  const size_t sizes[] = {0, 1, 2, 3, 4, 56, 57, 58, 1000, 100000};
  const std::vector<std::vector<size_t>> patterns = {{SIZE_MAX}, {5000},       {1},
                                                     {3},        {5000, 1, 3}, {2, 7, 77, 78}};
  for (bool pad : {true, false}) {
    for (size_t size : sizes) {
      const std::string data = RandomBytes(size, static_cast<unsigned>(size));
      const std::string text = Encode(data, pad);
      for (const auto& pattern : patterns) {
        EXPECT_TRUE(DecodeInChunks(text, pattern) == data)
            << size << " bytes, padded " << pad << ", chunks from " << pattern.front();
      }
    }
  }
}

TEST(Base64StreamTest, SkipsWhatIsNotInTheAlphabet) {
  struct Case {
    std::string text;
    std::string bytes;
  };
  const Case cases[] = {
      {"Q2F0", "Cat"},
      {"Q2\r\nF0\n", "Cat"},
      {"Q 2 F\t0 !", "Cat"},
      {"Q2E=", "Ca"},
      {"Q2E", "Ca"},  // no padding: FinishDecoding completes it
      {"Qw==", "C"},
      {"Qw==Q2F0", "CCat"},  // text after padding starts a new group
      {"Q", ""},             // six bits make no byte
      {"\xC3\xA9Q2F0\x80", "Cat"},
  };
  for (const auto& c : cases) {
    Base64Stream stream;
    std::string out = stream.Decode(c.text);
    out += stream.FinishDecoding();
    EXPECT_EQ(out, c.bytes) << c.text;
  }
}

TEST(Base64StreamTest, PaddingSplitAcrossChunksCountsOnce) {
  Base64Stream stream;
  std::string out = stream.Decode("Qw=");
  out += stream.Decode("=Q2");
  out += stream.Decode("F0");
  out += stream.FinishDecoding();
  EXPECT_EQ(out, "CCat");
}

TEST(Base64StreamTest, FinishingLeavesTheStreamReadyForNewText) {
  Base64Stream stream;
  EXPECT_EQ(stream.Decode("Q2F"), "");
  EXPECT_EQ(stream.FinishDecoding(), "Ca");
  EXPECT_EQ(stream.FinishDecoding(), "");
  EXPECT_EQ(stream.Decode("Q2F0"), "Cat");
}

}  // namespace
}  // namespace fw
