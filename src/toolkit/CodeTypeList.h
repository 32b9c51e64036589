#pragma once
// The file-type list the subject-line parser tries, in its order.
#include <string>
#include <vector>

namespace Code {

// The known extensions: "PAR"/"PAR2" entries first, then the others, then every entry containing "**"
// (such as "r**"); each group in table order. Empty until the first load.
extern std::vector<std::string> Types;
// The FileTypes table changed since Types was built; the next parse reloads first.
extern bool NeedToLoadTypes;

// The ordered list from the Ext values of the FileTypes rows in table order. Empty values give no entry;
// duplicates stay.
std::vector<std::string> BuildTypes(const std::vector<std::string>& extsInTableOrder);

// Builds the list aside and puts it in place in one step, so a parse never sees a half-made list.
void SetTypes(const std::vector<std::string>& extsInTableOrder);

}  // namespace Code
