/*
 * Writes and reads a Files row's part list of "part-bytes-article" entries joined by commas.
 * FormatPartEntry and AppendPartEntry build the entries, and HasPart matches one by its prefix.
 * ParsePartList and CollectPartNumbers split the list through ForEachEntry, which passes each
 * comma-separated piece to a callback.
 */
#include "news/PartList.h"

#include <charconv>

namespace {

// Text that does not parse, or is out of range, gives 0, because from_chars leaves v untouched
// when it fails.
int64_t Number(std::string_view s) {
  int64_t v = 0;
  std::from_chars(s.data(), s.data() + s.size(), v);
  return v;
}

template <class F>
void ForEachEntry(std::string_view parts, F&& f) {
  size_t pos = 0;
  // An empty list yields no entry, and neither does a trailing comma. Pieces before or between
  // commas are passed on even when they are empty.
  while (pos < parts.size()) {
    size_t comma = parts.find(',', pos);
    size_t end = comma == std::string_view::npos ? parts.size() : comma;
    f(parts.substr(pos, end - pos));
    if (comma == std::string_view::npos) break;
    pos = comma + 1;
  }
}

}  // namespace

std::string FormatPartEntry(int64_t part, int64_t bytes, std::string_view article) {
  std::string e = std::to_string(part);
  e += '-';
  e += std::to_string(bytes);
  e += '-';
  e += article;
  return e;
}

void AppendPartEntry(std::string& parts, int64_t part, int64_t bytes, std::string_view article) {
  if (!parts.empty()) parts += ',';
  parts += FormatPartEntry(part, bytes, article);
}

bool HasPart(std::string_view parts, int64_t part) {
  // The trailing "-" keeps part 1 from matching an entry of part 12.
  const std::string key = std::to_string(part) + "-";
  if (parts.substr(0, key.size()) == key) return true;
  return parts.find("," + key) != std::string_view::npos;
}

std::vector<PartEntry> ParsePartList(std::string_view parts) {
  std::vector<PartEntry> out;
  ForEachEntry(parts, [&](std::string_view e) {
    PartEntry p;
    size_t d1 = e.find('-');
    p.part = Number(e.substr(0, d1));
    if (d1 != std::string_view::npos) {
      size_t d2 = e.find('-', d1 + 1);
      // Bytes run up to the second dash, and the article keeps any dashes after it: "3-500-12-34"
      // gives part 3, 500 bytes and article "12-34".
      p.bytes = Number(e.substr(d1 + 1, d2 == std::string_view::npos ? std::string_view::npos : d2 - d1 - 1));
      if (d2 != std::string_view::npos) p.article = std::string(e.substr(d2 + 1));
    }
    out.push_back(std::move(p));
  });
  return out;
}

void CollectPartNumbers(std::string_view parts, std::vector<int64_t>& out) {
  ForEachEntry(parts, [&](std::string_view e) { out.push_back(Number(e.substr(0, e.find('-')))); });
}
