#pragma once
// The RAR-set browser's settings window, "Orvex Settings" (one shared instance).
#include "browser/BrowserSettings.h"

class orxSettings final : public BrowserSettings {
 public:
  orxSettings();

  static BrowserSettingsProfile Profile();
};
