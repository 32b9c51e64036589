#pragma once
// Pure helpers of the newsgroup-list window's NNTP conversation: judging replies, walking a fetched
// group list, the NEWGROUPS date stamp and the texts the window formats. No windows, no sockets.
#include <cstdint>
#include <string>
#include <string_view>

namespace NewsgroupsReply {

// Whether the first line of a reply has arrived whole (a single-line reply split across segments is
// judged only once its line end is there).
bool HasFirstLine(std::string_view buffered);

// The first three characters of the buffered text (fewer when less has arrived).
std::string ReplyCode(std::string_view buffered);

// A multi-line reply has ended when the text ends with CR LF "." CR LF; a bare "." CR LF is the end of
// an empty reply whose status line has just been taken out.
bool ListReplyEnded(std::string_view buffered);

// The progress figure while a list arrives: the CR LF separated fields minus the status line and the
// unfinished last field, never below 0.
int64_t ListProgressCount(std::string_view buffered);

// Walks the group lines of a whole LIST or NEWGROUPS reply: the status line is skipped, each following
// line up to CR LF is one group, the name is the text up to the first blank, and the walk ends at the
// line "." or at the end of the text.
class GroupListReader final {
 public:
  explicit GroupListReader(std::string_view reply);
  // The next group name; false when the walk has ended. Empty lines give no name.
  bool Next(std::string_view& name);
  // Whether the walk met the line "." that ends a reply (a reply cut short has none).
  bool SawEnd() const { return sawEnd_; }
  // Whether the status line reports success (its code starts with "2").
  bool StatusOK() const { return statusOK_; }

 private:
  std::string_view text_;
  size_t pos_ = 0;
  bool sawEnd_ = false;
  bool statusOK_ = false;
  bool done_ = false;
};

// The NEWGROUPS stamp "YYMMDD HHMMSS" of a moment given as seconds since the Unix epoch, in UTC (the
// command carries " GMT", so client and server need not share a time zone).
std::string FormatLastDate(int64_t epochSeconds);

// An article count as the traffic column shows it: blanks in front up to 12 characters.
std::string PadTraffic(int64_t count);

// Command arguments must not smuggle a second command: no CR, LF or NUL.
bool CommandArgumentOK(std::string_view argument);

// The LIKE pattern of a search: the typed text matches anywhere, its "%" and "_" stay wildcards.
std::string SearchPattern(std::string_view typed);

// Status texts with their number formats.
std::string ServerTotalText(int64_t count);  // "Use the Download List ..." for 0
std::string DownloadProgressText(int64_t lines);
std::string SavedProgressText(int64_t count);
std::string AllSavedText(int64_t count);
std::string NewSavedText(int64_t count);
std::string SearchProgressText(int64_t found);
std::string SearchDoneText(int64_t found);

// The error text of a lost connection: "Error: " and what was still buffered, cut to a length a status
// line can show (a list cut short can be megabytes). With nothing buffered (refused, host unknown) the
// socket's code and message follow instead: "Error: 102 - Connection lost.".
std::string ErrorText(std::string_view buffered, int code = 0, int port = 0);

}  // namespace NewsgroupsReply
