/*
 * Builds the Orvex settings window from a profile of names, help texts and a help page, Orvex's
 * own browser profile, and a callback that yields the open Orvex window or null.
 */
#include "rarset/orxSettings.h"

#include "rarset/Orvex.h"
#include "toolkit/CodeModule.h"

orxSettings::orxSettings() : BrowserSettings(Profile()) {}

BrowserSettingsProfile orxSettings::Profile() {
  return {"orxSettings",
          "Orvex Settings",
          "You can change the color of files listed in Orvex. (When a downloader finishes a file, it changes "
          "the file's color.) Incomplete files are alway shown in red.",
          "Automatically open the Downloads folder when a download finishes.",
          "/orvex/help_downloads_folder.html?Source=Drovana",
          &OrvexProfile(),
          []() -> BrowserWindow* { return Code::orxOpen ? fw::Single<Orvex>::Peek() : nullptr; }};
}
