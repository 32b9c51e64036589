#pragma once
// The NZB download's pure pieces: part-file names, the speed and time-left figures, the outcome text
// and the choice of the set's PAR file and first RAR volume at the end of a run.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "framework/Date.h"

namespace tbxRun {

// The window's temporary files: the part being written, in the parts folder, and the decoder's output,
// in the downloads folder.
inline constexpr const char* kPartTemp = "nzb_temp.txt";
inline constexpr const char* kDecodeTemp = "nzb_temp.";

// The part file of the article `messageID`, part `part` of the list's file `fileName` (news/PartFile.h).
std::string PartFileName(const std::string& fileName, int64_t part, const std::string& messageID);

// "HH:MM:SS" of the local time, for the debug log.
std::string ClockTime(const fw::Date& when);
// Hours (as many digits as they need), minutes and seconds of a count of seconds: "01:02:05".
std::string HoursMinutesSeconds(int64_t seconds);

// Kilobits a second of bytes received over ticks (60 a second); none while no tick has passed.
std::optional<int64_t> Kbps(int64_t bytes, int64_t ticks);
// The time left at the run's byte rate so far; none while it cannot be reckoned (no second or no
// byte yet, a rate below a byte a second, or a negative result).
std::optional<std::string> TimeLeft(int64_t ticksSinceStart, double bytesSoFar, double bytesLeft);

// What a run made and what it could not, for its last status line.
struct RunCounts {
  int32_t errors = 0;        // articles refused or missing
  int32_t failed = 0;        // files that did not decode
  int32_t unusable = 0;      // files not fetched: no file in the downloads folder can have the name
  int32_t incomplete = 0;    // files left without all their parts
  int32_t unwritten = 0;     // part files that could not be written
  int32_t created = 0;       // files made in this run
  int32_t alreadyDone = 0;   // files passed over as done before
  int32_t alreadyThere = 0;  // files passed over: a file of the name is in the downloads folder
  int32_t files = 0;         // files of the list
};
// "All done!" alone only when nothing went wrong; refused articles, then each kind of file not made; the
// files passed over for a file of their name in the downloads folder last.
std::string Outcome(const RunCounts& counts);

struct RepairSet {
  std::string par;  // "" when none
  std::string rar;  // "" when none
};
// The first PAR file and the first first-volume of a RAR set, in list order.
RepairSet ChooseRepairSet(const std::vector<std::string>& names);

}  // namespace tbxRun
