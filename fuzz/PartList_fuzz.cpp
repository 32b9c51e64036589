// The part list of a Files row: entries written from arbitrary parts, byte counts and article numbers
// read back exactly and are found by HasPart; an arbitrary stored list reads without harm, and its part
// numbers are the parts its entries read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "news/PartList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  const std::vector<PartEntry> read = ParsePartList(all);
  std::vector<int64_t> numbers;
  CollectPartNumbers(all, numbers);
  if (numbers.size() != read.size()) std::abort();
  for (size_t i = 0; i < read.size(); ++i)
    if (numbers[i] != read[i].part) std::abort();

  // Twelve bytes per entry: part and byte count (non-negative, as the analysis makes them) and an
  // article number of 1 to 18 digits.
  std::string parts;
  std::vector<PartEntry> written;
  for (size_t at = 0; at + 12 <= size; at += 12) {
    uint32_t part = 0, bytes = 0, article = 0;
    std::memcpy(&part, data + at, 4);
    std::memcpy(&bytes, data + at + 4, 4);
    std::memcpy(&article, data + at + 8, 4);
    const std::string articleNo = std::to_string(article);
    AppendPartEntry(parts, part, bytes, articleNo);
    written.push_back({part, bytes, articleNo});
  }
  const std::vector<PartEntry> back = ParsePartList(parts);
  if (back.size() != written.size()) std::abort();
  for (size_t i = 0; i < back.size(); ++i) {
    if (back[i].part != written[i].part || back[i].bytes != written[i].bytes ||
        back[i].article != written[i].article || !HasPart(parts, written[i].part))
      std::abort();
  }
  return 0;
}
