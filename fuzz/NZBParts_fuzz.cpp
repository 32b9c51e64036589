// The stored segment format of an NZB import: entries written from arbitrary numbers, byte texts and
// message-ids read back exactly, and an arbitrary stored text reads without harm.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "nzb/NZBParts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  NZBParts::Read(all);

  // Fields separated by NUL: bytes text, message-id, bytes text, message-id, ...; each entry's number is
  // made from the bytes of its fields.
  std::vector<std::string_view> fields;
  size_t start = 0;
  for (size_t i = 0; i <= size; ++i) {
    if (i == size || data[i] == 0) {
      fields.push_back(all.substr(start, i - start));
      start = i + 1;
    }
  }
  std::vector<NZBParts::Segment> written;
  std::string parts;
  for (size_t i = 0; i + 1 < fields.size(); i += 2) {
    int64_t number = 0;
    std::memcpy(&number, fields[i].data(),
                fields[i].size() < sizeof number ? fields[i].size() : sizeof number);
    NZBParts::AppendEntry(parts, number, fields[i], fields[i + 1]);
    written.push_back({number, std::string(fields[i]), std::string(fields[i + 1])});
  }
  if (NZBParts::Read(parts) != written) std::abort();
  return 0;
}
