#pragma once
// The NNTP reply helpers of the `Usenet` module.
#include <cstdint>
#include <string>
#include <string_view>

namespace Usenet {

// True when text (the last five characters of what is buffered) ends a multi-line reply: a line
// holding only "." followed by its line end.
bool EndOfResponse(std::string_view text);

// "211 count first last group": the three numbers; 0 for a field that is not a number.
void ParseNewsgroup(std::string_view reply, int64_t& first, int64_t& last, int64_t& count);

// The fields of an overview line's date; the time zone is not read.
struct DateFields {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// "[Ddd, ]D[D] Mon YYYY HH:MM:SS ...". A month text that is no month name gives currentMonth.
void ParseUsenetDate(std::string_view text, DateFields& d, int currentMonth);
// As above, with the current month from Code::Hooks().CurrentMonth (the local clock when unset).
void ParseUsenetDate(std::string_view text, DateFields& d);

// What the suite says for a socket error code: "Connection lost." for 102 and so on; port is named in
// the text of 107.
std::string SocketErrorMessage(int code, int port);

}  // namespace Usenet
