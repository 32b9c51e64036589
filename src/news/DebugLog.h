#pragma once
// The downloaders' debug logs: a file in the application folder, emptied when a run starts, one timed
// line per event.
#include <optional>
#include <string>

#include "framework/FolderItem.h"

namespace news {

// The emptied log file, or none when it cannot be made (the run goes on without a log).
std::optional<fw::FolderItem> StartDebugLog(const std::string& name);
// Appends "HH:MM:SS - text" and one CR LF (the text's own line ends dropped) while debugging is on.
void WriteDebugLine(const std::optional<fw::FolderItem>& file, const std::string& text);

}  // namespace news
