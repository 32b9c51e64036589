/*
 * Keeps each file's count of parts done and the sum over all files. Every change reads the file's
 * Done() first and passes it to Change, which adds the difference to done_, so the sum stays right
 * without recounting. AddEarlier and Count ignore files that SetFile has not added.
 */
#include "news/PartTally.h"

#include <algorithm>

namespace news {

int64_t PartTally::File::Done() const {
  // The cap applies after adding: with total 10, earlier 8 and 4 counted parts, this gives 10.
  return std::min(total, earlier + static_cast<int64_t>(counted.size()));
}

void PartTally::Change(File& f, int64_t before) { done_ += f.Done() - before; }

void PartTally::SetFile(int64_t file, int64_t total, int64_t earlier) {
  File& f = files_[file];
  const int64_t before = f.Done();
  f.total = std::max<int64_t>(total, 0);
  // A negative total becomes 0, so earlier is always kept within 0..total.
  f.earlier = std::clamp<int64_t>(earlier, 0, f.total);
  f.counted.clear();
  Change(f, before);
}

void PartTally::AddEarlier(int64_t file) {
  const auto it = files_.find(file);
  if (it == files_.end()) return;
  File& f = it->second;
  const int64_t before = f.Done();
  f.earlier = std::min(f.total, f.earlier + 1);
  Change(f, before);
}

bool PartTally::Count(int64_t file, int64_t part) {
  const auto it = files_.find(file);
  if (it == files_.end()) return false;
  File& f = it->second;
  const int64_t before = f.Done();
  f.counted.insert(part);
  Change(f, before);
  // A part counted twice, or one past the cap, leaves Done unchanged, so this returns false.
  return f.Done() > before;
}

int64_t PartTally::Done(int64_t file) const {
  const auto it = files_.find(file);
  return it == files_.end() ? 0 : it->second.Done();
}

void PartTally::Clear() {
  files_.clear();
  done_ = 0;
}

}  // namespace news
