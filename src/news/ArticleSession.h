#pragma once
// The pieces of the NNTP conversation every article downloader holds (DownloadSession holds it): a
// reply judged only once its status line is whole, the arguments a command may carry, the end of an
// article found by looking at the bytes that arrived since the last data event only, and the watchdog.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "framework/Date.h"
#include "news/Overview.h"

namespace news {

// The status code of a buffered reply: -1 while its first line has not ended, 0 when that line does not
// start with three digits.
int ReplyCode(std::string_view buffered);
// The first line of a reply without its line end (the whole text when it has none).
std::string_view StatusLine(std::string_view buffered);
// Command arguments from stored rows: article numbers are digits, message-ids "<...>" without blanks or
// control characters, group names without blanks or control characters.
using ::IsArticleNumber;  // the one check the header scan applies, so both take the same numbers
bool IsMessageID(std::string_view text);
bool IsGroupName(std::string_view text);

// How a fetch of one article ended. OtherPost: it came whole, but an article fetched by its number turned out
// to be another post's (see NumberedPartCheck): the group's numbers changed.
enum class ArticleOutcome { Finished, Missing, Corrupt, Refused, OtherPost };

// Finds the terminator line of a multi-line reply while it grows, looking only at new bytes.
class TerminatorScan final {
 public:
  // from: where the body starts (just past the status line's CR LF).
  void Reset(size_t from) {
    from_ = from;
    scanned_ = from;
  }
  // The length of the reply including its terminator line, or 0 while it has not arrived.
  size_t Find(std::string_view buffered);

 private:
  size_t from_ = 0;
  size_t scanned_ = 0;
};

// Silence of the server: stamped at every connection attempt, command and arrival of data.
class Watchdog final {
 public:
  static constexpr int64_t kWarnAfterSeconds = 30;
  static constexpr int64_t kReconnectAfterSeconds = 60;
  void Stamp();
  const fw::Date& LastResponse() const { return last_; }
  int64_t SecondsSilent() const;
  bool WarnDue() const { return SecondsSilent() > kWarnAfterSeconds; }
  bool ReconnectDue() const;

 private:
  fw::Date last_;
};

}  // namespace news
