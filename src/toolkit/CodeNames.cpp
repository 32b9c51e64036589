/*
 * NZB import name helpers. They undo XML entities in NZB text and turn a file name into its stored
 * NZB name, adding a numbered duplicate suffix when the name is taken. They also recognise that
 * suffix again, and give absolute paths for the PAR2 and RAR windows. FixNZBFilename writes the
 * suffix that IsNZBDupeOf and NZBDupeSuffix read back, and each duplicate raises the shared
 * UnknownNZBFileNo counter.
 */
#include "toolkit/CodeNames.h"

#include <cstdio>
#include <utility>

#include "toolkit/CodeModule.h"
#include "toolkit/CodeSubject.h"
#include "toolkit/CodeText.h"

namespace Code {

namespace {

// Matches are found in a lowered copy, whose positions equal text's because ASCII lowering keeps
// the length. The pieces copied come from text, so unmatched letters keep their case: "A&AMP;B"
// with "&amp;" gives "A&B".
void ReplaceAllNoCase(std::string& text, std::string_view find, std::string_view by) {
  std::string lower = text;
  LowerAsciiInPlace(lower);
  std::string out;
  out.reserve(text.size());
  size_t from = 0;
  for (size_t at = lower.find(find); at != std::string::npos; at = lower.find(find, from)) {
    out.append(text, from, at - from);
    out.append(by);
    from = at + find.size();
  }
  // No match leaves text untouched and skips the move.
  if (from == 0) return;
  out.append(text, from, std::string::npos);
  text = std::move(out);
}

}  // namespace

std::string RemoveXMLEscapeSequences(std::string_view text) {
  // Finds are in lower case: the search runs over a lowered copy.
  static const std::pair<std::string_view, std::string_view> kSteps[] = {
      {"&amp;", "&"},  {"&lt;", "<"},   {"&gt;", ">"},   {"&apos;", "'"}, {"&quot;", "\""},
      {"&#38;", "&"},  {"&#60;", "<"},  {"&#62;", ">"},  {"&#39;", "'"},  {"&#34;", "\""},
      {"&#x26;", "&"}, {"&#x3c;", "<"}, {"&#x3e;", ">"}, {"&#x27;", "'"}, {"&#x22;", "\""},
  };
  std::string out(text);
  for (const auto& [find, by] : kSteps) ReplaceAllNoCase(out, find, by);
  return out;
}

std::string FixNZBFilename(std::string_view name, const std::function<bool(const std::string&)>& isStored) {
  std::string clean = CleanSQLString(CleanFilename(name));
  // "[]" survives the first cleaning and not the second; a name is never empty.
  if (clean.empty()) clean.assign(1, '_');
  if (isStored && isStored(clean)) {
    ++UnknownNZBFileNo;
    char number[16];
    // %04d pads to four digits (7 gives "0007"). Above 9999 it writes more digits, which
    // IsNZBDupeOf then rejects by length.
    std::snprintf(number, sizeof number, "%04d", UnknownNZBFileNo);
    clean += kNZBDupeSuffix;
    clean += number;
  }
  return clean;
}

bool IsNZBDupeOf(std::string_view name, std::string_view original) {
  // The length must be exactly original, suffix and four characters before any content is
  // compared.
  if (name.size() != original.size() + kNZBDupeSuffix.size() + 4 ||
      name.substr(0, original.size()) != original)
    return false;
  const std::string_view rest = name.substr(original.size());
  if (rest.substr(0, kNZBDupeSuffix.size()) != kNZBDupeSuffix) return false;
  for (const char c : rest.substr(kNZBDupeSuffix.size()))
    if (c < '0' || c > '9') return false;
  return true;
}

std::string_view NZBDupeSuffix(std::string_view name) {
  // rfind takes the last suffix, so "a.Tibbex-DUPE0001.Tibbex-DUPE0002" gives ".Tibbex-DUPE0002".
  const size_t at = name.rfind(kNZBDupeSuffix);
  if (at == std::string_view::npos) return {};
  const std::string_view number = name.substr(at + kNZBDupeSuffix.size());
  // Four digits, more above 9999.
  if (number.size() < 4) return {};
  for (const char c : number)
    if (c < '0' || c > '9') return {};
  return name.substr(at);
}

std::string GetFixedPath(const std::filesystem::path& file) {
  // lexically_normal drops "." and ".." segments without touching the file system, so symbolic
  // links are not resolved.
  return std::filesystem::absolute(file).lexically_normal().string();
}

std::string GetFixedPath2(const std::filesystem::path& file) { return GetFixedPath(file); }

}  // namespace Code
