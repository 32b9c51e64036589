#pragma once
// The newsgroup browser's find window, "Find in Fennick List" (one shared instance).
#include "browser/BrowserSearch.h"

class fnkSearch final : public BrowserSearch {
 public:
  fnkSearch();

  static BrowserSearchProfile Profile();
};
