#pragma once
// Decodes Base64 text that arrives in chunks of any size (article lines, socket reads). An incomplete
// group of four characters is carried over to the next chunk, so the result never depends on where the
// text was cut. Line ends and anything outside the alphabet are skipped.
#include <string>

namespace fw {

class Base64Stream final {
 public:
  // The bytes completed by this chunk.
  std::string Decode(const std::string& chunk);
  // The bytes of a final group left without '=' padding; the stream is then ready for new text.
  std::string FinishDecoding();

 private:
  // Flushes a group of two or three characters cut short by '=' or by the end of the text.
  void FlushIncomplete(std::string& out);

  unsigned values_[4] = {0, 0, 0, 0};
  int count_ = 0;
};

}  // namespace fw
