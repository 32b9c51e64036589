#pragma once
// The active-file list: names a downloader has claimed, so no other downloader fetches or assembles them.
#include <string>
#include <string_view>

namespace Code {

bool InActiveFiles(std::string_view name);
// False when the name is already claimed (nothing changes); else claims it.
bool AddToActiveFiles(std::string_view name);
// Releases the name; nothing happens when it is not claimed.
void RemoveFromActiveFiles(std::string_view name);

}  // namespace Code
