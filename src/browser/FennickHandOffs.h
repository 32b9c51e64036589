#pragma once
// What the newsgroup browser hands to its downloader and to its picture viewer. Those windows sit in a
// library built on this one, so the browser reaches them by name: the downloader's library registers
// "fnkDownloader.Start" and the viewer's "fnkViewer.ShowPicture" at start-up (Code::RegisterWindowMethod
// with the signatures below).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "framework/FolderItem.h"

// The browser's server and newsgroup, the extension of the row last chosen and the downloads folder, as
// the downloader and the viewer both take them.
struct fnkServerAndGroup {
  int64_t TheServerID = 0;
  std::string TheServerName;
  std::string TheServerURL;
  std::string TheServerUsername;
  std::string TheServerPassword;
  int32_t TheServerPort = 0;
  int64_t TheGroupID = 0;
  std::string TheGroupName;
  std::string TheGroupGroupname;
  std::string TheExt;
  std::optional<fw::FolderItem> fDownloads;
};

// A new downloader window: the receiver creates it, sets ID, the server and group, ExpectedBytes and
// the folders, calls Init(ids), shows it and calls LogOn.
struct fnkDownloaderStart : fnkServerAndGroup {
  int32_t ID = 0;  // the run's number, Code::DownloaderNo
  int64_t ExpectedBytes = 0;
  std::optional<fw::FolderItem> fParts;
  std::vector<std::string> ids;  // in list order, top to bottom
};
inline constexpr const char* kStartDownloaderMethod = "fnkDownloader.Start";
using StartDownloaderMethod = void(const fnkDownloaderStart&);

// A picture for the viewer: the receiver gets the one viewer (opening it when needed), shows it, sets
// the server and group and the downloads folder, then calls Init(filesID) and LogOn.
struct fnkViewerPicture : fnkServerAndGroup {
  int64_t filesID = 0;
};
inline constexpr const char* kShowPictureMethod = "fnkViewer.ShowPicture";
using ShowPictureMethod = void(const fnkViewerPicture&);

// A row the viewer does not open (not a picture, a picture in parts, or any row with the viewer off): the
// open viewer leaves the row it had behind, empties its canvas and says the text on its status line.
inline constexpr const char* kLeaveRowMethod = "fnkViewer.LeaveRow";
using LeaveRowMethod = void(const std::string&);
