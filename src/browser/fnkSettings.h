#pragma once
// The newsgroup browser's settings window, "Fennick Settings" (one shared instance).
#include "browser/BrowserSettings.h"

class fnkSettings final : public BrowserSettings {
 public:
  fnkSettings();

  static BrowserSettingsProfile Profile();
};
