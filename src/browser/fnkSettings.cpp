/*
 * Supplies the shared BrowserSettings base with this window's title, explanations, help link, the
 * browser's profile, and a getter for the browser window whose files it colors.
 */
#include "browser/fnkSettings.h"

#include "browser/Fennick.h"
#include "toolkit/CodeModule.h"

fnkSettings::fnkSettings() : BrowserSettings(Profile()) {}

BrowserSettingsProfile fnkSettings::Profile() {
  // The getter gives null unless the browser is marked open.
  return {
      "fnkSettings",
      "Fennick Settings",
      "You can change the color of files listed in Fennick. (When a downloader finishes a file, it changes "
      "the file's color.) Incomplete files are alway shown in red.",
      "Automatically open the Downloads folder when a Downloader finishes.",
      "/fennick/help_downloads_folder.html?Source=Drovana",
      &FennickProfile(),
      []() -> BrowserWindow* { return Code::fnkOpen ? fw::Single<Fennick>::Peek() : nullptr; }};
}
