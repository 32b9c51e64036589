#pragma once
// Names the suite, its maker and its version, with a link to the maker's web host (one instance).
#include "framework/Window.h"

namespace fw {
class StaticText;
}

class About final : public fw::Window {
 public:
  About();

  fw::StaticText* StaticText5;
  fw::StaticText* StaticText3;
  fw::StaticText* StaticText4;
  fw::StaticText* StaticText6;
  fw::StaticText* StaticText2;
  fw::StaticText* stVersion;
  fw::StaticText* StaticText1;

  bool StaticText2_MouseDown(int x, int y);
  void StaticText2_MouseUp(int x, int y);
  void Event_Open() override;
};
