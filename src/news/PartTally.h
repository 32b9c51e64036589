#pragma once
// The parts done of each file of a tool's list, for its "Parts Done" column and its overall bar.
#include <cstdint>
#include <map>
#include <set>

namespace news {

// Each part counts once and no file counts past its total: a part fetched again (a kept file's, or one
// given up before and saved now) adds nothing it has not added already. What an earlier run stored, or
// left in the parts folder, counts first; which parts those were is not known, so they only fill up to
// the total.
class PartTally {
 public:
  // The file's total and its count before this window saw any of its parts; a file not set counts nothing.
  void SetFile(int64_t file, int64_t total, int64_t earlier = 0);
  // One more part counted before this window saw any (a part file found on disk).
  void AddEarlier(int64_t file);
  // Counts the part once; true when the file's count rose.
  bool Count(int64_t file, int64_t part);
  int64_t Done(int64_t file) const;
  // Of every file.
  int64_t Done() const { return done_; }
  void Clear();

 private:
  struct File {
    int64_t total = 0;
    int64_t earlier = 0;
    std::set<int64_t> counted;
    int64_t Done() const;
  };
  // Replaces the file's share of the sum after a change.
  void Change(File& f, int64_t before);

  std::map<int64_t, File> files_;
  int64_t done_ = 0;
};

}  // namespace news
