/*
 * Builds the About window from centred static texts stacked top to bottom, and fills in the
 * version each time the window opens. The host line acts as a link: mouse-down claims the press so
 * that the release reaches mouse-up, which opens the maker's host in the desktop browser.
 */
#include "app/About.h"

#include "app/CodeGlobals.h"
#include "framework/Application.h"
#include "framework/Desktop.h"
#include "framework/StaticText.h"

namespace {

// The host name alone, as the link shows it.
std::string HostName(const std::string& address) {
  const auto scheme = address.find("://");
  return scheme == std::string::npos ? address : address.substr(scheme + 3);
}

fw::StaticText* Centred(fw::Window* w, const char* name, int top, int height, const std::string& text,
                        int size) {
  // Every label starts at x 10 and is 408 wide, so only its top and height differ and alignment
  // alone centres it.
  auto* t = new fw::StaticText(w, name, 10, top, 408, height, text);
  t->SetAlignment(fw::StaticText::Align::Center);
  t->SetTextSize(size);
  return t;
}

}  // namespace

About::About() : fw::Window("About") {
  SetTitle("About Fennick");
  SetFrame(80, 80, 260, 428);
  StaticText5 = Centred(this, "StaticText5", 14, 34, "Drovana", 24);
  StaticText3 = Centred(this, "StaticText3", 50, 16, "by", 10);
  StaticText4 = Centred(this, "StaticText4", 68, 34, "Halvorth", 24);
  StaticText6 = Centred(this, "StaticText6", 106, 16, "Binaries from Usenet, made simple.", 10);
  StaticText2 = Centred(this, "StaticText2", 134, 20, HostName(Code::MakerHost), 12);
  StaticText2->SetTextColor(0x0A1AFF);
  stVersion = Centred(this, "stVersion", 164, 16, "Version", 10);
  StaticText1 = Centred(this, "StaticText1", 210, 32, "Copyright Halvorth. All rights reserved.", 10);
  StaticText2->MouseDown = [this](int x, int y) { return StaticText2_MouseDown(x, y); };
  StaticText2->MouseUp = [this](int x, int y) { StaticText2_MouseUp(x, y); };
  SetResizable(false);
}

bool About::StaticText2_MouseDown(int x, int y) {
  (void)x;
  (void)y;
  // Owning the press is what brings the release here.
  return true;
}

void About::StaticText2_MouseUp(int x, int y) {
  (void)x;
  (void)y;
  fw::Desktop::ShowURL(Code::MakerHost + "/?source=Drovana");
}

void About::Event_Open() {
  const fw::Application* app = fw::Application::Instance();
  // With no application instance the label reads "Version: " alone.
  stVersion->SetText("Version: " + (app ? app->LongVersion() : std::string()));
}
