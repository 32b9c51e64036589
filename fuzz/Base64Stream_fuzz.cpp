// The Base64 decoder on arbitrary text, whole and cut in two: it must not read or write out of bounds,
// and where the text is cut must not change the result.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "framework/Base64Stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  fw::Base64Stream whole;
  const std::string expected = whole.Decode(text) + whole.FinishDecoding();
  const size_t cut = size ? data[0] % (size + 1) : 0;
  fw::Base64Stream parts;
  std::string got = parts.Decode(text.substr(0, cut));
  got += parts.Decode(text.substr(cut));
  got += parts.FinishDecoding();
  if (got != expected || got.size() > size) std::abort();
  return 0;
}
