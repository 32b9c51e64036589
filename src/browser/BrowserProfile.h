#pragma once
// What differs between the two browser windows that share one window, file list and list loader: the
// newsgroup browser and the RAR-set browser keep the same controls and flow and differ only in these
// names, texts, tables and filters, besides what their header scans differ in.

struct ScanProfile;

struct BrowserProfile {
  // The header scan's part of the profile.
  const ScanProfile* scan;
  // The window's class name and title, and the name its messages use.
  const char* toolName;
  // The one-row settings table ("Select * from" it, updates without a condition).
  const char* settingsTable;
  // Its column holding the downloads folder's absolute path (empty: the default folder).
  const char* downloadsPathColumn;
  // Its column that is "n" when the downloads folder is not to be opened after a download.
  const char* openDownloadsColumn;
  // The option reads as on only when that column is "y" (any letter case), not whenever it is not "n".
  bool openDownloadsOnlyOnYes = false;
  // Folders next to the application.
  const char* partsFolder;
  const char* downloadsFolder;
  // Path and query of the tool's message file on the maker's host; the long version follows.
  const char* messagePath;
  // The loader's condition on the Files rows of the group (a fixed text: which extensions and sizes the
  // tool lists).
  const char* listFilter;
  // The loader's percent cell leaves out a zero ("##") where the live rows show it ("##0").
  bool loaderPercentShowsZero;
  // The loader selects the first row before it sorts.
  bool selectFirstRowAfterLoad;
  // The control name of the Find button.
  const char* findButton;
  // The shown name of the newsgroup that the tool's first run selects when it is listed.
  const char* exampleGroup;
  // The module flags of this tool: its window is open; its message file was asked for in this run.
  bool* openFlag;
  bool* updateFetched;
};

const BrowserProfile& FennickProfile();
