// The output of par2 and unrar read while it grows: the lines of the whole output are the lines of the
// same output read in pieces, and the line tests never name what the line does not hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "repair/OutputLines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t piece = 1 + data[0] % 9;
  const std::string_view out(reinterpret_cast<const char*>(data) + 1, size - 1);

  repair::OutputLineSplitter whole;
  std::vector<std::string> a;
  whole.Feed(out, a);
  whole.Finish(a);
  repair::OutputLineSplitter pieces;
  std::vector<std::string> b;
  for (size_t at = 0; at < out.size(); at += piece) pieces.Feed(out.substr(at, piece), b);
  pieces.Finish(b);
  if (a != b) std::abort();

  for (const std::string& line : a) {
    if (line.find_first_of("\r\n") != std::string::npos) std::abort();
    const std::string name = repair::Par2TargetName(line);
    if (!name.empty() && line.find("\"" + name + "\" - ") == std::string::npos) std::abort();
    if (repair::IsUnrarFileLine(line) && line.size() < 11) std::abort();
  }
  return 0;
}
