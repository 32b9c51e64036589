#include "app/CodeTypes.h"

#include <memory>

#include "app/CodeGlobals.h"
#include "framework/Database.h"
#include "framework/MessageBox.h"
#include "framework/RecordSet.h"
#include "framework/Text.h"
#include "framework/Thread.h"

namespace Code {

std::vector<std::string> Types;
bool NeedToLoadTypes = false;

void LoadTypes() {
  fw::Database db;
  db.SetDatabaseFile(GlobalDBPath());
  if (!db.Connect()) return;
  NeedToLoadTypes = false;

  std::vector<std::string> par, others, wildcards;
  auto rs = db.Select("Select * from FileTypes");
  if (!rs || rs->Eof()) {
    Types.clear();
    fw::MsgBox("Please add a FileType.");
    return;
  }
  for (; !rs->Eof(); rs->MoveNext()) {
    std::string ext = rs->Field("Ext").StringValue();
    if (fw::InStr(ext, "**") > 0)
      wildcards.push_back(ext);
    else if (ext.empty())
      continue;
    else if (fw::EqualsText(ext, "PAR2") || fw::EqualsText(ext, "PAR"))
      par.push_back(ext);
    else
      others.push_back(ext);
    fw::Thread::YieldCurrent();
  }
  // Built aside and swapped in whole, so a parse on another thread never sees a half-filled list.
  std::vector<std::string> list = std::move(par);
  list.insert(list.end(), others.begin(), others.end());
  list.insert(list.end(), wildcards.begin(), wildcards.end());
  Types.swap(list);
}

}  // namespace Code
