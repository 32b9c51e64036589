// The NZB reader on an arbitrary file: read whole and read in pieces (so small that line ends fall across
// them) it must give the same elements and the same failure, and every element's stored parts must read
// back as as many segments as it counted.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "nzb/NZBParts.h"
#include "nzb/NZBReader.h"

namespace {

struct Result {
  std::vector<NZB::Element> elements;
  NZB::Failure failure = NZB::Failure::None;
};

Result ReadAll(NZB::Reader& reader) {
  Result r;
  NZB::Element e;
  while (reader.Next(e)) {
    if (NZBParts::Read(e.parts).size() != static_cast<size_t>(e.totalParts)) std::abort();
    r.elements.push_back(e);
  }
  r.failure = reader.GetFailure();
  return r;
}

bool Same(const NZB::Element& a, const NZB::Element& b) {
  return a.subject == b.subject && a.groups == b.groups && a.parts == b.parts &&
         a.totalParts == b.totalParts && a.totalBytes == b.totalBytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t piece = 1 + data[0] % 7;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  NZB::Reader whole(text);
  const Result a = ReadAll(whole);
  size_t at = 0;
  NZB::Reader pieces(
      [&](std::string& out) {
        if (at < text.size()) out.append(text.substr(at, piece));
        at += piece;
      },
      static_cast<int64_t>(text.size()));
  const Result b = ReadAll(pieces);
  if (a.failure != b.failure || a.elements.size() != b.elements.size()) std::abort();
  for (size_t i = 0; i < a.elements.size(); ++i)
    if (!Same(a.elements[i], b.elements[i])) std::abort();
  if (a.failure == NZB::Failure::None && pieces.Position() != pieces.Length()) std::abort();
  return 0;
}
