#pragma once
// The database side of Code.FixNZBFilename: whether a name is already in NZBFiles.
#include <string>
#include <string_view>

#include "toolkit/CodeNames.h"

namespace fw {
class Database;
}

namespace Code {

// Through a connection of its own to the suite database; "" when it cannot be connected.
std::string FixNZBFilename(std::string_view name);
// Through the caller's connection, so an import sees the rows it has added but not yet committed.
std::string FixNZBFilename(fw::Database& db, std::string_view name);

}  // namespace Code
