#include "toolkit/CodeBody.h"

#include <algorithm>

#include "toolkit/CodeSubject.h"
#include "toolkit/CodeText.h"

namespace Code {

namespace {

constexpr size_t kHeaderWindow = 5000;
constexpr size_t kYencWindow = 5000;
constexpr size_t kUUWindow = 5000;
constexpr std::string_view kCte = "content-transfer-encoding: base64";

// Case-insensitive find from `from`; npos when absent.
size_t FindNoCase(std::string_view text, std::string_view what, size_t from = 0) {
  if (what.empty()) return from <= text.size() ? from : std::string_view::npos;
  if (from >= text.size() || text.size() - from < what.size()) return std::string_view::npos;
  const char first = LowerAscii(what[0]);
  for (size_t i = from; i + what.size() <= text.size(); ++i) {
    if (LowerAscii(text[i]) != first) continue;
    if (EqualsNoCase(text.substr(i, what.size()), what)) return i;
  }
  return std::string_view::npos;
}

bool StartsWithNoCase(std::string_view text, size_t at, std::string_view what) {
  return at <= text.size() && text.size() - at >= what.size() &&
         EqualsNoCase(text.substr(at, what.size()), what);
}

// The value of the decimal digits that the count characters at `at` begin with, 0 without a digit.
int64_t NumberAt(std::string_view text, size_t at, size_t count) {
  int64_t v = 0;
  for (size_t i = at; i < text.size() && i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') break;
    v = v * 10 + (text[i] - '0');
  }
  return v;
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// From `from` up to the line end. A name on the last line of the article, with no line end after it,
// runs to the end of the text.
std::string_view RestOfLine(std::string_view text, size_t from) {
  if (from >= text.size()) return {};
  size_t e = text.find_first_of("\r\n", from);
  return text.substr(from, e == std::string_view::npos ? std::string_view::npos : e - from);
}

// The body less a final "." terminator line, should one have been stored with the article. The line
// ends stay: the decoder streams read lines, and parts joined one after another must not run together.
std::string_view WithoutTerminator(std::string_view body) {
  if (body == ".\r\n" || body == ".\n") return {};
  if (body.size() >= 5 && body.substr(body.size() - 5) == "\r\n.\r\n")
    body.remove_suffix(3);
  else if (body.size() >= 3 && body.substr(body.size() - 3) == "\n.\n")
    body.remove_suffix(2);
  return body;
}

// A Content-Transfer-Encoding: base64 header among the article's own headers (a single-part MIME post).
bool HeadersSayBase64(std::string_view article, size_t headerEnd) {
  std::string_view head = article.substr(0, headerEnd + 1);
  for (size_t at = FindNoCase(head, kCte); at != std::string_view::npos; at = FindNoCase(head, kCte, at + 1))
    if (at == 0 || head[at - 1] == '\n') return true;
  return false;
}

std::string CleanedName(std::string_view raw) {
  raw = TrimBlanks(raw);
  if (raw.empty()) return {};
  return CleanFilename(raw);
}

}  // namespace

size_t HeaderEnd(std::string_view article) {
  size_t limit = std::min(article.size(), kHeaderWindow);
  for (size_t i = 0; i < limit; ++i)
    if (article[i] == '\n' && i + 2 < article.size() && article[i + 1] == '\r' && article[i + 2] == '\n')
      return i;
  return std::string_view::npos;
}

std::string DetermineEncoding(std::string_view article) {
  size_t he = HeaderEnd(article);
  if (he == std::string_view::npos) return "";
  size_t body = he + 3;
  std::string_view yencWindow = article.substr(body, kYencWindow);
  if (FindNoCase(yencWindow, "=ybegin") != std::string_view::npos) return "yEnc";
  // From two before the body, so a begin line that opens the body counts.
  for (size_t j = body - 2; j <= body + kUUWindow && j + 8 <= article.size(); ++j) {
    if (article[j] == '\r' && article[j + 1] == '\n' && StartsWithNoCase(article, j + 2, "begin ") &&
        NumberAt(article, j + 8, 3) > 0)
      return "UU";
  }
  if (FindNoCase(article, kCte, body) != std::string_view::npos) return "Base64";
  // A single-part MIME post carries the header with the article's own headers.
  if (HeadersSayBase64(article, he)) return "Base64";
  return "";
}

std::string StripUU(std::string_view article) {
  if (StartsWithNoCase(article, 0, "begin ")) return std::string(article);
  size_t he = HeaderEnd(article);
  if (he == std::string_view::npos) return std::string(article);
  return std::string(WithoutTerminator(article.substr(he + 3)));
}

std::string StripBase64(std::string_view article) {
  size_t he = HeaderEnd(article);
  if (he == std::string_view::npos) return std::string(article);
  size_t body = he + 3;
  size_t cte = FindNoCase(article, kCte, body);
  if (cte == std::string_view::npos) {
    // The whole body is the payload of a single-part post; the headers are never Base64 text.
    return std::string(WithoutTerminator(article.substr(body)));
  }
  // The empty line that ends the part's headers, searched up to the 5000th byte of the text.
  size_t blank = std::string_view::npos;
  for (size_t i = cte; i < kHeaderWindow && i + 2 < article.size(); ++i) {
    if (article[i] == '\n' && article[i + 1] == '\r' && article[i + 2] == '\n') {
      blank = i;
      break;
    }
  }
  if (blank == std::string_view::npos) return std::string(WithoutTerminator(article.substr(cte)));
  size_t start = blank + 3;
  size_t next = FindNoCase(article, "--=_NextPart_", start);
  if (next != std::string_view::npos) return std::string(article.substr(start, next - start));
  // Other MIME boundaries end with "--" lines; Base64Stream skips what is not in its alphabet, but a
  // boundary's letters are, so cut at the first line that starts with "--".
  std::string_view payload = WithoutTerminator(article.substr(start));
  if (payload.substr(0, 2) == "--") return {};
  size_t boundary = payload.find("\n--");
  if (boundary != std::string_view::npos) return std::string(payload.substr(0, boundary + 1));
  return std::string(payload);
}

std::string ExtractRawFilenameFromBody(std::string_view article) {
  size_t he = HeaderEnd(article);
  size_t start = he == std::string_view::npos ? 0 : he;

  // yEnc: "=ybegin", not within the last two characters, then "name=".
  if (article.size() >= 2) {
    std::string_view searched = article.substr(0, article.size() - 2);
    size_t yb = FindNoCase(searched, "=ybegin", start);
    if (yb != std::string_view::npos) {
      size_t name = FindNoCase(article, "name=", yb + 1);
      if (name != std::string_view::npos) return std::string(TrimBlanks(RestOfLine(article, name + 5)));
    }
  }

  // UU: a begin line with a mode above 0; the name from the fifth character after "begin ".
  for (size_t at = FindNoCase(article, "begin ", start); at != std::string_view::npos;
       at = FindNoCase(article, "begin ", at + 1)) {
    bool lineStart = at == 0 || article[at - 1] == '\n' || article[at - 1] == '\r';
    if (lineStart && NumberAt(article, at + 6, 3) > 0)
      return std::string(TrimBlanks(RestOfLine(article, at + 10)));
  }

  // MIME: "filename=" after the base64 header; the quotes around the name are left out.
  size_t cte = FindNoCase(article, kCte, start);
  if (cte == std::string_view::npos) return "";
  size_t fn = FindNoCase(article, "filename=", cte);
  if (fn == std::string_view::npos) return "";
  std::string_view raw = TrimBlanks(RestOfLine(article, fn + 9));
  if (!raw.empty() && raw.back() == ';') raw.remove_suffix(1);
  if (raw.size() >= 2 && raw.front() == '"' && raw.back() == '"')
    raw = raw.substr(1, raw.size() - 2);
  else if (!raw.empty() && raw.front() == '"')
    raw.remove_prefix(1);
  return std::string(TrimBlanks(raw));
}

std::string ExtractFilenameFromBody(std::string_view article) {
  return CleanedName(ExtractRawFilenameFromBody(article));
}

std::string UndoDotStuffing(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    size_t e = text.find('\n', i);
    size_t lineEnd = e == std::string_view::npos ? text.size() : e + 1;
    if (lineEnd - i >= 2 && text[i] == '.' && text[i + 1] == '.') ++i;
    out.append(text.substr(i, lineEnd - i));
    i = lineEnd;
  }
  return out;
}

}  // namespace Code
