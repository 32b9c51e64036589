#include "browser/Fennick.h"

#include "app/CodeGlobals.h"
#include "app/CodeSetupWindows.h"
#include "app/CodeWindowMethods.h"
#include "app/MenuMain.h"
#include "framework/BusyArrows.h"
#include "framework/ListBox.h"
#include "framework/ProgressBar.h"
#include "framework/PushButton.h"
#include "framework/StaticText.h"

Fennick::Fennick()
    : fw::Window("Fennick"),
      stStatus(new fw::StaticText(this, "stStatus", 12, 6, 560, 20, "")),
      Arrows(new fw::BusyArrows(this, "Arrows", 12, 6, 16, 16)),
      bar(new fw::ProgressBar(this, "bar", 12, 30, 560, 12)),
      pbStart(new fw::PushButton(this, "pbStart", 580, 6, 100, 22, "Start Search")),
      list(new fw::ListBox(this, "list", 12, 50, 668, 400, 7, true)),
      scan(ScanProfile::Fennick(), *this) {
  SetTitle("Fennick");
  SetMenuBar(&MenuMain::Get());
  Arrows->SetVisible(false);
  bar->SetMaximum(100);
  list->SetHeadings("Type\t%\tMB\tDate\tSubject\tFrom\tStatus");
  pbStart->Action = [this] { pbStart_Action(); };
}

void Fennick::Event_Open() {
  scan.Open();
  Code::fnkOpen = true;
}

void Fennick::Event_Close() {
  scan.Close();
  Code::fnkOpen = false;
}

void Fennick::DisableScreen() { Busy = true; }

void Fennick::EnableScreen() { Busy = false; }

void Fennick::SetStatus(const std::string& text, bool redrawNow) {
  stStatus->SetText(text);
  if (redrawNow) stStatus->Refresh();
}

std::string Fennick::Status() { return stStatus->Text(); }

void Fennick::ShowBusyArrows(bool on) {
  stStatus->SetLeft(on ? 32 : 12);
  Arrows->SetVisible(on);
}

void Fennick::SetProgress(int percent, const std::string& helpTag) {
  bar->SetValue(percent);
  bar->SetHelpTag(helpTag);
  bar->Refresh();
}

void Fennick::SetStartButton(const std::string& caption, bool enabled) {
  pbStart->SetCaption(caption);
  pbStart->SetEnabled(enabled);
}

std::string Fennick::StartButtonCaption() { return pbStart->Caption(); }

void Fennick::FinishedReset() {}

void Fennick::RegisterWindowMethods() {
  Code::RegisterShow<Fennick>("Fennick");
  Code::RegisterBusy<Fennick>("Fennick");
  Code::RegisterWindowMethod<void()>("Fennick.FinishedReset",
                                     Code::SharedWindowCallBack(&Fennick::FinishedReset));
}
