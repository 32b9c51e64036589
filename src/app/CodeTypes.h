#pragma once
// The reader of the file-type list: the list, its order and NeedToLoadTypes live in the toolkit.
#include "toolkit/CodeTypeList.h"

namespace Code {

// Rebuilds Types from the FileTypes table. Without a connection the list and the flag stay as they were.
void LoadTypes();

}  // namespace Code
