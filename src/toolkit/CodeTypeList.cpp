/*
 * Orders the FileTypes extensions for the subject-line parser: BuildTypes groups them, and
 * SetTypes swaps the finished list into Types.
 */
#include "toolkit/CodeTypeList.h"

#include "toolkit/CodeText.h"

namespace Code {

std::vector<std::string> Types;
bool NeedToLoadTypes = false;

// Example: {"r**", "PAR2", "nzb", ""} gives {"PAR2", "nzb", "r**"}.
std::vector<std::string> BuildTypes(const std::vector<std::string>& extsInTableOrder) {
  std::vector<std::string> list;
  list.reserve(extsInTableOrder.size());
  // Three passes over the rows keep each group in table order without extra lists.
  for (const std::string& ext : extsInTableOrder)
    if (ext.find("**") == std::string::npos && (EqualsNoCase(ext, "PAR") || EqualsNoCase(ext, "PAR2")))
      list.push_back(ext);
  for (const std::string& ext : extsInTableOrder)
    if (!ext.empty() && ext.find("**") == std::string::npos && !EqualsNoCase(ext, "PAR") &&
        !EqualsNoCase(ext, "PAR2"))
      list.push_back(ext);
  // An entry with "**" lands here even when it is also "PAR"-like, so no entry is pushed twice.
  for (const std::string& ext : extsInTableOrder)
    if (ext.find("**") != std::string::npos) list.push_back(ext);
  return list;
}

void SetTypes(const std::vector<std::string>& extsInTableOrder) {
  std::vector<std::string> list = BuildTypes(extsInTableOrder);
  // The old list moves into `list` and is freed on return.
  Types.swap(list);
}

}  // namespace Code
