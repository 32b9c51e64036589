/*
 * Writes and reads the escaped Parts text. AppendEntry escapes each field and joins the three
 * fields with "-". Read splits the text on "," and each entry on its first two raw "-", then
 * unescapes every field, so escaped bytes come back exactly.
 */
#include "nzb/NZBParts.h"

#include "framework/Text.h"

namespace NZBParts {

namespace {

// escapeDash is set for the number and bytes fields only. For example, the bytes "12-3" become
// "12%2D3", while the message-id "a-b,c" becomes "a-b%2Cc".
void AppendEscaped(std::string& out, std::string_view text, bool escapeDash) {
  // Nearly every text needs no escape at all.
  if (text.find_first_of(escapeDash ? std::string_view("%,-") : std::string_view("%,")) ==
      std::string_view::npos) {
    out.append(text);
    return;
  }
  for (char c : text) {
    if (c == '%')
      out += "%25";
    else if (c == ',')
      out += "%2C";
    else if (c == '-' && escapeDash)
      out += "%2D";
    else
      out += c;
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string Unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Accepts hex digits in either case. A "%" that is not followed by two hex digits, as in a
    // trailing "50%", is copied as it stands.
    if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0) {
      out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

void AppendEntry(std::string& parts, int64_t number, std::string_view bytes, std::string_view messageID) {
  if (!parts.empty()) parts += ',';
  AppendEscaped(parts, std::to_string(number), true);
  parts += '-';
  AppendEscaped(parts, bytes, true);
  parts += '-';
  AppendEscaped(parts, messageID, false);
}

std::vector<Segment> Read(std::string_view parts) {
  std::vector<Segment> out;
  size_t start = 0;
  // An empty text yields no segments. A trailing "," leaves an empty last entry; it has no "-" and
  // is skipped, and start then passes parts.size(), which ends the loop.
  while (start <= parts.size() && !parts.empty()) {
    size_t end = parts.find(',', start);
    if (end == std::string_view::npos) end = parts.size();
    const std::string_view entry = parts.substr(start, end - start);
    const size_t dash1 = entry.find('-');
    const size_t dash2 = dash1 == std::string_view::npos ? dash1 : entry.find('-', dash1 + 1);
    if (dash2 != std::string_view::npos) {
      Segment s;
      // Each field is cut at a raw "-" before it is unescaped, so a "%2D" inside the number or
      // bytes cannot move a field boundary.
      s.number = fw::ValInt64(Unescape(entry.substr(0, dash1)));
      s.bytes = Unescape(entry.substr(dash1 + 1, dash2 - dash1 - 1));
      s.messageID = Unescape(entry.substr(dash2 + 1));
      out.push_back(std::move(s));
    }
    start = end + 1;
  }
  return out;
}

}  // namespace NZBParts
