#include "news/Overview.h"

#include <cstring>

OverviewLine DecodeOverviewLine(std::string_view line) {
  OverviewLine o;
  std::string_view fields[7];
  size_t pos = 0;
  for (int i = 0; i < 7; ++i) {
    size_t tab = line.find('\t', pos);
    fields[i] = line.substr(pos, tab == std::string_view::npos ? std::string_view::npos : tab - pos);
    if (tab == std::string_view::npos) break;
    pos = tab + 1;
  }
  o.articleNo = fields[0];
  o.subject = fields[1];
  o.poster = fields[2];
  o.date = fields[3];
  std::string_view b = fields[6];
  size_t i = 0;
  while (i < b.size() && b[i] == ' ') ++i;
  for (; i < b.size() && b[i] >= '0' && b[i] <= '9'; ++i) {
    if (o.bytes > (INT64_MAX - 9) / 10) break;
    o.bytes = o.bytes * 10 + (b[i] - '0');
  }
  return o;
}

bool IsArticleNumber(std::string_view text) {
  if (text.empty() || text.size() > 18) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

int64_t ArticleNumberValue(std::string_view text) {
  if (!IsArticleNumber(text)) return 0;
  int64_t v = 0;
  for (char c : text) v = v * 10 + (c - '0');
  return v;
}

void ScanOverviewReply(std::string_view buffer, size_t& scanned, OverviewReplyState& state) {
  if (state.complete) return;
  while (scanned < buffer.size()) {
    const void* hit = std::memchr(buffer.data() + scanned, '\n', buffer.size() - scanned);
    if (!hit) {
      scanned = buffer.size();
      break;
    }
    size_t nl = static_cast<const char*>(hit) - buffer.data();
    ++state.lines;
    scanned = nl + 1;
    if (state.lines == 1) {
      // The status line: a refusal is the whole reply.
      if (!buffer.empty() && (buffer[0] == '4' || buffer[0] == '5')) {
        state.refused = state.complete = true;
        return;
      }
      continue;
    }
    // The terminator: a line of only ".", with its CR LF (the line before it has ended, being a line).
    size_t lineStart = buffer.rfind('\n', nl - 1);
    lineStart = lineStart == std::string_view::npos ? 0 : lineStart + 1;
    std::string_view line = buffer.substr(lineStart, nl - lineStart);
    if (line == ".\r" || line == ".") {
      state.complete = true;
      return;
    }
  }
}
