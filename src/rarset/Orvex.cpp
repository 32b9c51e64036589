#include "rarset/Orvex.h"

#include "app/CodeGlobals.h"
#include "app/CodeSetupWindows.h"
#include "app/CodeWindowMethods.h"
#include "app/MenuMain.h"
#include "app/WindowMethodCaller.h"
#include "framework/Database.h"
#include "framework/RecordSet.h"

Orvex::Orvex() : fw::Window("Orvex") {
  SetTitle("Orvex");
  SetMenuBar(&MenuMain::Get());
}

void Orvex::Event_Open() {
  Code::orxOpen = true;
  ScanPeer::Register("Orvex", this);
}

void Orvex::Event_Close() {
  ScanPeer::Unregister("Orvex", this);
  Code::orxOpen = false;
}

void Orvex::AddRowFromPeer(int64_t filesID, fw::Database& db) {
  // Read on the caller's connection: the row exists when the caller's batch wrote it.
  auto rs = db.Select("Select ID from Files where ID=?", {fw::SqlValue(filesID)});
  if (rs && !rs->Eof()) AddedFromFennick.push_back(filesID);
}

void Orvex::UpdateRowFromPeer(int64_t filesID, fw::Database& db) {
  auto rs = db.Select("Select ID from Files where ID=?", {fw::SqlValue(filesID)});
  if (rs && !rs->Eof()) UpdatedFromFennick.push_back(filesID);
}

void Orvex::StartDownload() {
  auto t = std::make_unique<WindowMethodCaller>();
  t->MethodToCall = "Orvex.StartDownload2";
  fw::StartDetached(std::move(t));
}

void Orvex::StartDownload2() {}

void Orvex::RegisterWindowMethods() {
  Code::RegisterShow<Orvex>("Orvex");
  Code::RegisterBusy<Orvex>("Orvex");
  Code::RegisterWindowMethod<void()>("Orvex.StartDownload2",
                                     Code::SharedWindowCallBack(&Orvex::StartDownload2));
}
