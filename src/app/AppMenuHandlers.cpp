// The application's menu commands (the handlers of MenuMain's suite-wide items) and its menu update.
#include <string>
#include <vector>

#include "app/About.h"
#include "app/App.h"
#include "app/CodeDatabase.h"
#include "app/CodeGlobals.h"
#include "app/CodeSetupWindows.h"
#include "app/Compacting.h"
#include "app/Main.h"
#include "app/MenuMain.h"
#include "framework/Application.h"
#include "framework/Database.h"
#include "framework/Desktop.h"
#include "framework/FolderItem.h"
#include "framework/MessageBox.h"
#include "framework/RecordSet.h"
#include "framework/Thread.h"
#include "framework/Window.h"

namespace {

const char* const kCompactTitle = "Drovana.";
const char* const kCompactAsk = "This will compact your Drovana.sdb database file. No data will be lost.";
const char* const kCantConnect = "Can't connect to database file.";
const char* const kAllDone = "All Done.";
const char* const kCompactFailed = "The database file could not be compacted: ";

}  // namespace

// Each registered lambda keeps this App and the member pointer, so choosing an item calls that
// handler on this object and returns its result.
void App::_ApplicationAddMenuHandlers() {
  const std::vector<std::pair<const char*, bool (App::*)()>> handlers = {
      {"mSetupServers", &App::_mSetupServers_Action},
      {"mSetupFileTypes", &App::_mSetupFileTypes_Action},
      {"mSetupGroups", &App::_mSetupGroups_Action},
      {"mOpenOrvex", &App::_mOpenOrvex_Action},
      {"mOpenFennick", &App::_mOpenFennick_Action},
      {"mMain", &App::_mMain_Action},
      {"mTrovixRAR", &App::_mTrovixRAR_Action},
      {"mTrovixPAR", &App::_mTrovixPAR_Action},
      {"mExit", &App::_mExit_Action},
      {"mAbout", &App::_mAbout_Action},
      {"mCompactDataba", &App::_mCompactDataba_Action},
      {"mGetMessage", &App::_mGetMessage_Action},
      {"mDebugMode", &App::_mDebugMode_Action},
      {"mProgramFolder", &App::_mProgramFolder_Action},
      {"mAppDataFolder", &App::_mAppDataFolder_Action},
      {"mConvertExit", &App::_mConvertExit_Action},
      {"mHelpPage", &App::_mHelpPage_Action},
  };
  for (const auto& [item, handler] : handlers)
    AddMenuHandler(item, [this, h = handler] { return (this->*h)(); });
}

// Refreshes the menu on update. The Quit caption is set each time, and the two check marks copy
// the globals DebugOn and ViewerOn. An item that does not exist is skipped.
void App::Event_EnableMenuItems() {
  if (auto* i = mExit()) i->SetCaption("Quit");
  if (auto* i = mDebugMode()) i->SetChecked(Code::DebugOn);
  if (auto* i = mViewer()) i->SetChecked(Code::ViewerOn);
}

// The servers window opens only while Code::BrowsersIdle() is true; otherwise the command does
// nothing. Like every handler here, it returns false.
bool App::_mSetupServers_Action() {
  if (Code::BrowsersIdle()) Code::ShowSharedWindow("Servers");
  return false;
}

bool App::_mSetupFileTypes_Action() {
  if (Code::BrowsersIdle()) Code::ShowSharedWindow("FileTypesWin");
  return false;
}

bool App::_mSetupGroups_Action() {
  Code::OpenSetupGroups();
  return false;
}

bool App::_mOpenOrvex_Action() {
  Code::ShowSharedWindow("Orvex");
  return false;
}

bool App::_mOpenFennick_Action() {
  Code::ShowSharedWindow("Fennick");
  return false;
}

bool App::_mMain_Action() {
  fw::Single<Main>::Get().Show();
  return false;
}

bool App::_mTrovixRAR_Action() {
  Code::ShowSharedWindow("Rar");
  return false;
}

bool App::_mTrovixPAR_Action() {
  Code::ShowSharedWindow("Par");
  return false;
}

// Exit and ConvertExit both end the program with Quit(0).
bool App::_mExit_Action() {
  Quit(0);
  return false;
}

bool App::_mAbout_Action() {
  fw::Single<About>::Get().Show();
  return false;
}

// Flow: ask, show Compacting, let events run, take the token, VACUUM and checkpoint, give the
// token back, close the window, then report.
bool App::_mCompactDataba_Action() {
  if (!Code::BrowsersIdle()) return false;
  if (fw::MsgBoxOKCancel(kCompactAsk, kCompactTitle) != fw::MsgButton::OK) return false;
  fw::Single<Compacting>::Get().Show();
  // These event passes and yields let the Compacting window draw and other cooperative threads run
  // before the long database work starts.
  fw::DoEvents(-1);
  for (int i = 0; i < 10; ++i) {
    fw::DoEvents(-1);
    fw::Thread::YieldCurrent();
  }
  // The writers' token first, waiting for it while the event loop runs, so VACUUM never meets a writer
  // in the middle of its transaction.
  if (!Code::DBLock) return false;  // the suite was never initialised: no writer, no database
  while (!Code::LockDB()) fw::ProcessEventsUntil([] { return Code::DBFree; }, 1000);
  // failure stays empty unless VACUUM or the checkpoint fails. If connected is false, neither of
  // them ran.
  std::string failure;
  bool connected = false;
  {
    // The block scope destroys the connection before the token is given back.
    fw::Database db;
    db.SetDatabaseFile(Code::GlobalDBPath());
    connected = db.Connect();
    if (connected && !db.Vacuum()) failure = db.ErrorMessage();
    // In WAL mode VACUUM writes the new pages to the log: the file on disk shrinks only once they are
    // copied back and the log is emptied.
    if (connected && failure.empty() && !db.Select("PRAGMA wal_checkpoint(TRUNCATE)"))
      failure = db.ErrorMessage();
  }
  // Reached on every path after LockDB succeeded, so the token is freed exactly once, whether or
  // not the connection worked.
  Code::FreeToken();
  // Closes the Compacting window only when Peek finds one.
  if (Compacting* c = fw::Single<Compacting>::Peek()) c->Close();
  // Reports one outcome: a failed connection comes first, then the message of the first step that
  // failed, and otherwise "All Done.".
  if (!connected) {
    fw::MsgBox(kCantConnect);
  } else if (!failure.empty()) {
    fw::MsgBox(kCompactFailed + failure);
  } else {
    fw::MsgBox(kAllDone);
  }
  return false;
}

bool App::_mGetMessage_Action() {
  // Fetches the message file at Code::MessageFileURL again through Main's FetchMessageAgain.
  fw::Single<Main>::Get().FetchMessageAgain->Get(Code::MessageFileURL);
  return false;
}

// The flag flips in memory at once, so the next menu update shows it. The Settings row is written
// later by a SaveData thread, with no call-back.
bool App::_mDebugMode_Action() {
  Code::DebugOn = !Code::DebugOn;
  // The setting is stored as the text "True" or "False", bound as a parameter.
  Code::SaveToDB({{"Update Settings Set DebugOn=?", {std::string(Code::DebugOn ? "True" : "False")}}},
                 Code::kNoCallBack);
  return false;
}

bool App::_mProgramFolder_Action() {
  fw::Desktop::OpenFolder(fw::FolderItem::ApplicationFolder().AbsolutePath());
  return false;
}

bool App::_mAppDataFolder_Action() {
  // When AppDataFolder is null, nothing opens.
  if (Code::AppDataFolder) fw::Desktop::OpenFolder(Code::AppDataFolder->AbsolutePath());
  return false;
}

bool App::_mConvertExit_Action() {
  Quit(0);
  return false;
}

bool App::_mHelpPage_Action() {
  // The help address is built from MakerHost and a fixed path and query.
  fw::Desktop::ShowURL(Code::MakerHost + "/dvna/help.html?source=Drovana");
  return false;
}
