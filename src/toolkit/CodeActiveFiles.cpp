#include "toolkit/CodeActiveFiles.h"

#include <algorithm>
#include <mutex>

#include "toolkit/CodeModule.h"

namespace Code {

namespace {
// One lock for all three operations: separate locks per operation would let an add and a remove
// change the list at the same time. None of them yields while holding it.
std::mutex& ActiveFilesLock() {
  static std::mutex m;
  return m;
}
}  // namespace

bool InActiveFiles(std::string_view name) {
  std::lock_guard lock(ActiveFilesLock());
  return std::find(ActiveFiles.begin(), ActiveFiles.end(), name) != ActiveFiles.end();
}

bool AddToActiveFiles(std::string_view name) {
  std::lock_guard lock(ActiveFilesLock());
  if (std::find(ActiveFiles.begin(), ActiveFiles.end(), name) != ActiveFiles.end()) return false;
  ActiveFiles.emplace_back(name);
  return true;
}

void RemoveFromActiveFiles(std::string_view name) {
  std::lock_guard lock(ActiveFilesLock());
  auto it = std::find(ActiveFiles.begin(), ActiveFiles.end(), name);
  if (it != ActiveFiles.end()) ActiveFiles.erase(it);
}

}  // namespace Code
