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

// The properties a new downloader window gets before its Init, then the Files IDs for Init. The
// receiver creates the window, sets them in this order, calls Init(ids), shows it and calls LogOn.
struct fnkDownloaderStart {
  int32_t ID = 0;  // the run's number, Code::DownloaderNo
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
  int64_t ExpectedBytes = 0;
  std::optional<fw::FolderItem> fParts;
  std::optional<fw::FolderItem> fDownloads;
  std::vector<std::string> ids;  // in list order, top to bottom
};
inline constexpr const char* kStartDownloaderMethod = "fnkDownloader.Start";
using StartDownloaderMethod = void(const fnkDownloaderStart&);

// The picture viewer's properties and the Files ID of the picture. The receiver gets the one viewer
// (opening it when needed), shows it, sets them, then calls Init(filesID) and LogOn.
struct fnkViewerPicture {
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
  int64_t filesID = 0;
};
inline constexpr const char* kShowPictureMethod = "fnkViewer.ShowPicture";
using ShowPictureMethod = void(const fnkViewerPicture&);
