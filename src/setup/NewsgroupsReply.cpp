/*
 * Judges NNTP replies by scanning views of the buffered socket text for CR LF, and walks a
 * complete group list line by line without copying it. GroupListReader keeps only a view, so the
 * reply string it reads must outlive the reader and stay unchanged for the whole walk. The other
 * functions turn numbers into the NEWGROUPS stamp, the padded traffic column and the window's
 * status texts, with digit grouping done by fw::Format.
 */
#include "setup/NewsgroupsReply.h"

#include <ctime>

#include "framework/Text.h"
#include "toolkit/Usenet.h"

namespace NewsgroupsReply {

namespace {
constexpr std::string_view kCRLF = "\r\n";
}

bool HasFirstLine(std::string_view buffered) { return buffered.find(kCRLF) != std::string_view::npos; }

// substr clamps to what is there, so "20" gives "20" and an empty buffer gives "".
std::string ReplyCode(std::string_view buffered) { return std::string(buffered.substr(0, 3)); }

bool ListReplyEnded(std::string_view buffered) {
  // A buffer of exactly "\r\n.\r\n" also counts as ended.
  if (buffered.size() >= 5) return buffered.substr(buffered.size() - 5) == "\r\n.\r\n";
  // Shorter than five characters, only the bare terminator counts; ".\r" still waits for its LF.
  return buffered == ".\r\n";
}

int64_t ListProgressCount(std::string_view buffered) {
  // Starting at 1 because n CR LF pairs split the text into n+1 fields: "215 x\r\na\r\nb" has 2
  // pairs, 3 fields, and shows 1.
  int64_t fields = 1;
  for (size_t p = buffered.find(kCRLF); p != std::string_view::npos; p = buffered.find(kCRLF, p + 2))
    ++fields;
  return fields > 2 ? fields - 2 : 0;
}

GroupListReader::GroupListReader(std::string_view reply) : text_(reply) {
  const size_t eol = text_.find(kCRLF);
  const std::string_view status = text_.substr(0, eol);
  // Judged even without a line end, on whatever text there is.
  statusOK_ = !status.empty() && status[0] == '2';
  if (eol == std::string_view::npos) {
    done_ = true;  // not even a whole status line
    pos_ = text_.size();
  } else {
    // Group lines start just past the status line's CR LF.
    pos_ = eol + 2;
  }
}

bool GroupListReader::Next(std::string_view& name) {
  while (!done_) {
    if (pos_ >= text_.size()) {
      done_ = true;
      break;
    }
    const size_t eol = text_.find(kCRLF, pos_);
    if (eol == std::string_view::npos) {
      // A last line without its line end belongs to a reply cut short: it may itself be cut.
      done_ = true;
      break;
    }
    const std::string_view line = text_.substr(pos_, eol - pos_);
    pos_ = eol + 2;
    if (line == ".") {
      sawEnd_ = true;
      done_ = true;
      break;
    }
    const size_t blank = line.find(' ');
    // With no blank, find gives npos and the whole line is the name; a line starting with a blank
    // gives an empty name, which the loop skips.
    name = line.substr(0, blank);
    if (!name.empty()) return true;
  }
  return false;
}

std::string FormatLastDate(int64_t epochSeconds) {
  const std::time_t t = static_cast<std::time_t>(epochSeconds);
  std::tm tm{};
  // gmtime_r is the POSIX reentrant form and gives UTC fields.
  gmtime_r(&t, &tm);
  char out[32];
  // tm_year counts from 1900 and tm_mon from 0, so epoch 0 gives "700101 000000".
  std::snprintf(out, sizeof out, "%02d%02d%02d %02d%02d%02d", tm.tm_year % 100, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  return out;
}

std::string PadTraffic(int64_t count) {
  std::string s = std::to_string(count);
  // 42 becomes ten blanks and "42"; a count of 13 or more digits is left as it is.
  if (s.size() < 12) s.insert(0, 12 - s.size(), ' ');
  return s;
}

bool CommandArgumentOK(std::string_view argument) {
  // The explicit length 3 puts the NUL into the searched set; a plain literal would stop before
  // it.
  return argument.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// "comp" becomes "%comp%".
std::string SearchPattern(std::string_view typed) { return "%" + std::string(typed) + "%"; }

std::string ServerTotalText(int64_t count) {
  if (count == 0)
    return "Use the Download List button to retrieve the list of newsgroups from this news server.";
  return fw::Format(static_cast<double>(count), "###,###,##0") +
         " newsgroups. Use the search button to see some.";
}

std::string DownloadProgressText(int64_t lines) {
  return fw::Format(static_cast<double>(lines), "###,###") + " newsgroups downloaded so far...";
}

std::string SavedProgressText(int64_t count) {
  return fw::Format(static_cast<double>(count), "###,###") + " newsgroups saved so far...";
}

std::string AllSavedText(int64_t count) {
  return "All done. " + fw::Format(static_cast<double>(count), "###,###") +
         " newsgroups saved. Use Search to see some groups.";
}

std::string NewSavedText(int64_t count) {
  return "All done. " + fw::Format(static_cast<double>(count), "###,###") +
         " new newsgroups found and saved.";
}

std::string SearchProgressText(int64_t found) {
  return "Searching: " + std::to_string(found) + " found so far.";
}

std::string SearchDoneText(int64_t found) {
  return std::to_string(found) + " found. Drag-and-drop desired newsgroups to the appropriate window.";
}

std::string ErrorText(std::string_view buffered, int code, int port) {
  // A code of 0 with nothing buffered falls through and gives "Error: " alone.
  if (buffered.empty() && code != 0)
    return "Error: " + std::to_string(code) + " - " + Usenet::SocketErrorMessage(code, port);
  constexpr size_t kMost = 300;
  std::string shown(buffered.substr(0, kMost));
  // A 301-character buffer shows its first 300 and "..."; exactly 300 gets no dots.
  if (buffered.size() > kMost) shown += "...";
  return "Error: " + shown;
}

}  // namespace NewsgroupsReply
