#include "app/ConvertDB.h"

#include "app/CodeGlobals.h"
#include "app/ConvertDBMenu.h"
#include "framework/Desktop.h"
#include "framework/StaticText.h"

ConvertDB::ConvertDB() : fw::Window("ConvertDB") {
  SetTitle("Convert Database");
  SetMenuBar(&ConvertDBMenu::Get());
  SetFrame(100, 100, 150, 460);
  StaticText1 = new fw::StaticText(
      this, "StaticText1", 14, 14, 432, 80,
      "Your Drovana.sdb database file looks to be from an older version of Drovana. This will only take "
      "a minute to deal with. Please click the link below and read the instructions on this page:");
  StaticText1->SetMultiline(true);
  stURL = new fw::StaticText(this, "stURL", 14, 104, 432, 20, "stURL");
  stURL->SetTextColor(0x0000FF);
  stURL->MouseDown = [this](int x, int y) { return stURL_MouseDown(x, y); };
  stURL->MouseUp = [this](int x, int y) { stURL_MouseUp(x, y); };
}

bool ConvertDB::stURL_MouseDown(int x, int y) {
  (void)x;
  (void)y;
  // Owning the press brings the release here wherever it happens.
  return true;
}

void ConvertDB::stURL_MouseUp(int x, int y) {
  (void)x;
  (void)y;
  fw::Desktop::ShowURL(stURL->Text());
}

void ConvertDB::Event_Open() {
  // The maker's host is https: the page is fetched over an authenticated connection.
  stURL->SetText(Code::MakerHost + "/dvna/upgradeosxdb.html");
}
