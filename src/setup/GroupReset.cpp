#include "setup/GroupReset.h"

#include "app/CodeGlobals.h"
#include "framework/Desktop.h"
#include "framework/PushButton.h"
#include "framework/StaticText.h"

GroupReset::GroupReset() : fw::Window("GroupReset") {
  SetTitle("Newsgroup Reset?");
  SetWidth(496);
  SetHeight(136);
  SetMinSize(496, 136);
  constexpr int kWide = fw::LockLeft | fw::LockTop | fw::LockRight;
  StaticText1 =
      new fw::StaticText(this, "StaticText1", 13, 48, 470, 40,
                         "The newsgroup listed above may have been reset by your ISP. Click the button "
                         "below to learn about why this happens and how to reset the newsgroup so that "
                         "you can see new posts.");
  StaticText1->SetMultiline(true);
  stGroup = new fw::StaticText(this, "stGroup", 13, 13, 470, 28, "None");
  stGroup->SetMultiline(true);
  pbGo = new fw::PushButton(this, "pbGo", 159, 92, 178, 22, "Go Group-Reset Page");
  StaticText1->SetTextSize(10);
  stGroup->SetTextSize(10);
  pbGo->SetTextSize(10);
  StaticText1->SetLocks(kWide);
  stGroup->SetLocks(kWide);
  pbGo->SetLocks(kWide);
  pbGo->Action = [this] { pbGo_Action(); };
}

void GroupReset::pbGo_Action() {
  fw::Desktop::ShowURL(Code::MakerHost + "/faq/reset_group.html?source=Drovana");
}

void GroupReset::Report(const std::string& groupName) {
  GroupReset& w = fw::Single<GroupReset>::Get();
  w.stGroup->SetText(groupName);
  w.Show();
}
