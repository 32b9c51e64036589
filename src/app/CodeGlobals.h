#pragma once
// The module's globals that start-up sets (the rest of the module lives with the toolkit). Everything
// starts false, 0, empty or unset, as the suite's module did.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "framework/CriticalSection.h"
#include "framework/FolderItem.h"
#include "toolkit/CodeModule.h"

namespace Code {

// The maker's web host: every page and message-file address of the suite starts with it.
inline constexpr const char* kMakerHost = "https://www.halvorth.example";
// The host in use, kMakerHost unless a test points the suite at a local server.
extern std::string MakerHost;

extern std::string NewsPage;
extern std::string ServerErrorPage;
extern std::optional<fw::FolderItem> AppDataFolder;
extern std::string MessageFileURL;
extern std::string fnkDebugName;
extern std::string orxDebugName;
extern std::string tbxDebugName;

// "Drovana.sdb": every connection of every window and thread is made on this file.
extern std::optional<fw::FolderItem> fGlobalDB;

extern bool DebugOn;
extern bool FirstRun;
extern bool ViewerOn;
extern std::string CRLF;

// Made by App::Init, in this order; null before it.
extern std::unique_ptr<fw::CriticalSection> CheckingFile;
extern std::unique_ptr<fw::CriticalSection> RemovingFile;
extern std::unique_ptr<fw::CriticalSection> csInActiveFiles;
extern std::unique_ptr<fw::CriticalSection> DBLock;
extern std::unique_ptr<fw::CriticalSection> csPar;
extern std::unique_ptr<fw::CriticalSection> csRar;

// The path of fGlobalDB, or "" while it is unset.
std::string GlobalDBPath();

}  // namespace Code
