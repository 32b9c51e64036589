/*
 * Builds the text and figures an NZB run reports: part-file names, clock and duration strings, the
 * kilobit rate, the time left and the closing status line. It also picks the PAR file and the
 * first RAR volume from a run's file names. Every function works only from its arguments and
 * shares no state.
 */
#include "nzb/TibbexRun.h"

#include "framework/Text.h"
#include "news/DownloadSession.h"
#include "news/PartFile.h"

namespace tbxRun {

namespace {

// Pads only a one-character result, so 7 gives "07" while 123 stays "123".
std::string TwoDigits(int64_t v) {
  std::string s = std::to_string(v);
  return s.size() == 1 ? "0" + s : s;
}

bool EndsWith(const std::string& name, const std::string& end) {
  // The size check keeps substr from starting before the name.
  return name.size() >= end.size() && fw::EqualsText(name.substr(name.size() - end.size()), end);
}

bool Contains(const std::string& name, const std::string& part) { return fw::InStr(name, part) > 0; }

}  // namespace

std::string PartFileName(const std::string& fileName, int64_t part, const std::string& messageID) {
  return news::PartFileName(fileName, part, news::MessageIDTag(messageID));
}

std::string ClockTime(const fw::Date& when) {
  return TwoDigits(when.Hour()) + ":" + TwoDigits(when.Minute()) + ":" + TwoDigits(when.Second());
}

std::string HoursMinutesSeconds(int64_t t) {
  // 3725 seconds gives "01:02:05"; hours past 99 keep all their digits.
  return TwoDigits(t / 3600) + ":" + TwoDigits((t % 3600) / 60) + ":" + TwoDigits(t % 60);
}

std::optional<int64_t> Kbps(int64_t bytes, int64_t ticks) {
  if (ticks <= 0) return std::nullopt;
  // Bits over seconds (ticks / 60), then divided by 1024 and truncated; for example, 7680 bytes
  // over 60 ticks gives 61440 bits in 1 s, which is 60.
  return static_cast<int64_t>(static_cast<double>(bytes) * 8 / (static_cast<double>(ticks) / 60) / 1024);
}

std::optional<std::string> TimeLeft(int64_t ticksSinceStart, double bytesSoFar, double bytesLeft) {
  // Whole seconds, so under 60 ticks gives 0 and no estimate.
  const int64_t e = ticksSinceStart / 60;
  if (e <= 0 || bytesSoFar <= 0) return std::nullopt;
  // The rate is truncated to bytes a second; 1000 bytes after 120 ticks gives 500, and 1,800,000
  // bytes left then gives 3600 s, "01:00:00".
  const int64_t r = static_cast<int64_t>(bytesSoFar / static_cast<double>(e));
  if (r <= 0) return std::nullopt;
  const int64_t t = static_cast<int64_t>(bytesLeft / static_cast<double>(r));
  if (t < 0) return std::nullopt;
  return HoursMinutesSeconds(t);
}

std::string Outcome(const RunCounts& c) {
  std::vector<std::string> problems;
  const auto count = [](int32_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
  };
  if (c.failed > 0) problems.push_back(count(c.failed, "file", "files") + " could not be decoded");
  if (c.unusable > 0)
    problems.push_back(count(c.unusable, "file name", "file names") +
                       " cannot be used in the downloads folder");
  if (c.incomplete > 0)
    problems.push_back(count(c.incomplete, "file", "files") + (c.incomplete == 1 ? " is" : " are") +
                       " not complete");
  if (c.unwritten > 0)
    problems.push_back(count(c.unwritten, "part file", "part files") + " could not be written");
  const std::string there = c.alreadyThere > 0 ? " " + count(c.alreadyThere, "file was", "files were") +
                                                     " in the downloads folder already."
                                               : "";
  std::string text;
  // Refused posts lead the text, and any file problems are added after it.
  if (c.errors > 0) {
    text = "All done, but with errors on " + fw::Format(static_cast<double>(c.errors), "###,###,##0") +
           " posts.";
  } else if (problems.empty()) {
    // When nothing was made and every file was skipped as done or already present, a fixed message
    // replaces the counts.
    if (c.created == 0 && c.files > 0 && c.alreadyDone + c.alreadyThere == c.files)
      return c.alreadyThere == 0 ? "All done! Every file was downloaded before."
                                 : std::string("All done!") + news::kEveryFileDoneOrThere;
    return "All done!" + there;
  } else {
    text = "All done, but";
  }
  for (const std::string& p : problems) text += " " + p + ".";
  return text + there;
}

RepairSet ChooseRepairSet(const std::vector<std::string>& names) {
  RepairSet set;
  for (const std::string& name : names) {
    // Stops scanning once both names are found; each slot keeps its first match.
    if (!set.par.empty() && !set.rar.empty()) break;
    // A par2 name containing ".vol" is passed over.
    if (set.par.empty() && (EndsWith(name, ".par") || (EndsWith(name, "par2") && !Contains(name, ".vol"))))
      set.par = name;
    // A ".rar" name without ".part" counts as a first volume; part-numbered names qualify only as
    // part 1.
    if (set.rar.empty() &&
        (EndsWith(name, "part1.rar") || EndsWith(name, "part01.rar") || EndsWith(name, "part001.rar") ||
         (EndsWith(name, ".rar") && !Contains(name, ".part"))))
      set.rar = name;
  }
  return set;
}

}  // namespace tbxRun
