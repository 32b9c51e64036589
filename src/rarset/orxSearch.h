#pragma once
// The RAR-set browser's find window, "Find in Orvex List" (one shared instance).
#include "browser/BrowserSearch.h"

class orxSearch final : public BrowserSearch {
 public:
  orxSearch();

  static BrowserSearchProfile Profile();
};
