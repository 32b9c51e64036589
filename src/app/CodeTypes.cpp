#include "app/CodeTypes.h"

#include <string>
#include <vector>

#include "app/CodeGlobals.h"
#include "framework/Clock.h"
#include "framework/Database.h"
#include "framework/Date.h"
#include "framework/MessageBox.h"
#include "framework/RecordSet.h"
#include "framework/Thread.h"
#include "toolkit/CodeModule.h"

namespace Code {

void LoadTypes() {
  fw::Database db;
  db.SetDatabaseFile(GlobalDBPath());
  if (!db.Connect()) return;
  NeedToLoadTypes = false;

  auto rs = db.Select("Select * from FileTypes");
  if (!rs || rs->Eof()) {
    Types.clear();
    fw::MsgBox("Please add a FileType.");
    return;
  }
  std::vector<std::string> exts;
  for (; !rs->Eof(); rs->MoveNext()) {
    exts.push_back(rs->Field("Ext").StringValue());
    fw::Thread::YieldCurrent();
  }
  // Until this point a parse on another thread still uses the old list.
  SetTypes(exts);
}

namespace {
// The toolkit knows no database, message box or clock: the parser reloads the list through this
// reader, and the toolkit's messages and dates go through the framework's.
const bool kToolkitHooksInstalled = [] {
  ToolkitHooks& h = Hooks();
  h.LoadTypes = [] { LoadTypes(); };
  h.ShowMessage = [](const std::string& text) { fw::MsgBox(text); };
  h.CurrentMonth = [] { return fw::Now().Month(); };
  return true;
}();
}  // namespace

}  // namespace Code
