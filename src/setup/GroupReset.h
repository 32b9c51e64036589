#pragma once
// "Newsgroup Reset?": the server reports a group's newest article below what was already scanned, a
// sign that it renumbered the group. One shared instance; only the user closes it.
#include <string>

#include "framework/Window.h"

namespace fw {
class PushButton;
class StaticText;
}  // namespace fw

class GroupReset final : public fw::Window {
 public:
  GroupReset();

  void pbGo_Action();

  // What an opener does: the shared window (opened when needed) naming the group, brought to the front.
  static void Report(const std::string& groupName);

  fw::StaticText* StaticText1;
  fw::StaticText* stGroup;
  fw::PushButton* pbGo;
};
