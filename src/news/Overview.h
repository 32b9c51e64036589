#pragma once
// One overview line of an XOVER reply, split on tabs without copying: 1 article number, 2 subject,
// 3 From, 4 date, 5 message-id, 6 references, 7 byte count. The views point into the line.
#include <cstdint>
#include <string_view>

struct OverviewLine {
  std::string_view articleNo;
  std::string_view subject;
  std::string_view poster;
  std::string_view date;
  int64_t bytes = 0;  // the leading decimal number of field 7, 0 when there is none
};

OverviewLine DecodeOverviewLine(std::string_view line);

// 1 to 18 ASCII digits: the only article numbers that reach a command, a part list or the database.
bool IsArticleNumber(std::string_view text);
// The value of IsArticleNumber text (0 for anything else).
int64_t ArticleNumberValue(std::string_view text);

// Whether the buffered bytes end a multi-line reply: its status line and then the "." line, or a
// one-line refusal. complete is set once the reply is whole; refused when its status is 4xx or 5xx.
struct OverviewReplyState {
  bool complete = false;
  bool refused = false;
  size_t lines = 0;  // CR LF ends seen so far (the progress of a reply still arriving)
};
// Looks only at the bytes from `scanned` on (advanced to the end), so a long reply costs no more than
// one pass over its bytes however many data events bring it.
void ScanOverviewReply(std::string_view buffer, size_t& scanned, OverviewReplyState& state);

// Calls f(line) for each CR LF (or LF) separated line of text; a last line without an end is passed too.
template <class F>
void ForEachLine(std::string_view text, F&& f) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    size_t end = nl == std::string_view::npos ? text.size() : nl;
    size_t stop = end > pos && text[end - 1] == '\r' ? end - 1 : end;
    f(text.substr(pos, stop - pos));
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
}
