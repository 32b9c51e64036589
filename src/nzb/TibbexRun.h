#pragma once
// The NZB download's pure pieces: part-file names, the speed and time-left figures, the outcome text
// and the choice of the set's PAR file and first RAR volume at the end of a run.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "framework/Date.h"

namespace tbxRun {

// "<name>-p<part, at least five digits>.txt".
std::string PartFileName(const std::string& fileName, int64_t part);
// The file name a part file belongs to, "" when the name is not a part file's.
std::string PartFileStem(const std::string& partFileName);

// "HH:MM:SS" of the local time, for the debug log.
std::string ClockTime(const fw::Date& when);
// Hours (as many digits as they need), minutes and seconds of a count of seconds: "01:02:05".
std::string HoursMinutesSeconds(int64_t seconds);

// Kilobits a second of bytes received over ticks (60 a second); none while no tick has passed.
std::optional<int64_t> Kbps(int64_t bytes, int64_t ticks);
// The time left at the run's byte rate so far; none while it cannot be reckoned (no second or no
// byte yet, a rate below a byte a second, or a negative result).
std::optional<std::string> TimeLeft(int64_t ticksSinceStart, double bytesSoFar, double bytesLeft);

// The status line at the end of a run: refused articles, then files that are not complete.
std::string Outcome(int32_t totalErrors, int32_t filesNotDone);

struct RepairSet {
  std::string par;  // "" when none
  std::string rar;  // "" when none
};
// The first PAR file and the first first-volume of a RAR set, in list order.
RepairSet ChooseRepairSet(const std::vector<std::string>& names);

}  // namespace tbxRun
