#pragma once
// The file-type list of the subject-line parser, as far as start-up loads it.
#include <string>
#include <vector>

namespace Code {

// The known extensions in the order the parser tries them: PAR and PAR2 first, then the others, then
// the wildcard types such as "r**"; each group in table order.
extern std::vector<std::string> Types;
// The FileTypes table changed since Types was built.
extern bool NeedToLoadTypes;

// Rebuilds Types from the FileTypes table. Without a connection the list and the flag stay as they were.
void LoadTypes();

}  // namespace Code
