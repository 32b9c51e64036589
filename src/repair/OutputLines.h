#pragma once
// Splits a program's output, read in pieces as the program writes it, into lines. CR, LF and CR LF each
// end a line (par2's progress lines end in a bare CR); a line the program has not finished writing stays
// here until its end arrives, so a line is never cut in two, and a CR LF split between two reads still
// ends one line only.
#include <string>
#include <string_view>
#include <vector>

namespace repair {

class OutputLineSplitter final {
 public:
  // Appends the lines that bytes completes to lines.
  void Feed(std::string_view bytes, std::vector<std::string>& lines);
  // The program has ended: an unfinished last line counts as a line.
  void Finish(std::vector<std::string>& lines);
  bool HasPartialLine() const { return !tail_.empty(); }
  void Reset();

 private:
  std::string tail_;
  bool lastWasCR_ = false;
};

// Whether line begins with prefix, ignoring ASCII letter case.
bool BeginsWith(std::string_view line, std::string_view prefix);

// Whether an unrar line is about one of the archive's files: "Extracting " and the verdicts our unrar
// writes in the same column ("Refused", "Skipping", "Failed"). Such a line ends an archive's comment.
bool IsUnrarFileLine(std::string_view line);

// The file a par2 verdict line names: Target: "<name>" - <verdict>. Empty when the line is none.
std::string Par2TargetName(std::string_view line);

}  // namespace repair
