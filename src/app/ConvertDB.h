#pragma once
// The old-database notice: the only window when "Drovana.sdb" cannot be used.
#include "framework/Window.h"

namespace fw {
class StaticText;
}

class ConvertDB final : public fw::Window {
 public:
  ConvertDB();

  fw::StaticText* StaticText1;
  fw::StaticText* stURL;

  bool stURL_MouseDown(int x, int y);
  void stURL_MouseUp(int x, int y);
  void Event_Open() override;
};
