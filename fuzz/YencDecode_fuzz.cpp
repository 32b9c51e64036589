// The yEnc decoder on arbitrary input, whole and cut in two, through each bulk loop: it must not read or
// write out of bounds, and where the text is cut must change neither the bytes nor the checksum report
// nor the parts' places.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "toolkit/CodeYenc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::string whole(size, '\0');
  Code::YencDecoder wholeDecoder;
  whole.resize(wholeDecoder.Decode(text.data(), size, whole.data()));
  const Code::YencResult wholeResult = wholeDecoder.Finish();
  for (const char* loop : {"portable", "sse2", "avx2", "avx512"}) {
    if (!Code::UseYencDataLoop(loop)) continue;
    size_t cut = size ? data[0] % (size + 1) : 0;
    std::string out(size, '\0');
    Code::YencDecoder decoder;
    size_t n = decoder.Decode(text.data(), cut, out.data());
    n += decoder.Decode(text.data() + cut, size - cut, out.data() + n);
    Code::YencResult result = decoder.Finish();
    out.resize(n);
    if (out != whole || !(result == wholeResult) || decoder.Parts() != wholeDecoder.Parts()) std::abort();
  }
  Code::UseYencDataLoop("best");
  return 0;
}
