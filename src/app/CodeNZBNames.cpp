#include "app/CodeNZBNames.h"

#include "app/CodeGlobals.h"
#include "framework/Database.h"
#include "framework/RecordSet.h"

namespace Code {

std::string FixNZBFilename(fw::Database& db, std::string_view name) {
  return FixNZBFilename(name, [&db](const std::string& clean) {
    // Bound, not joined: the cleaning keeps names readable, it is not the defence against injection.
    auto rs = db.Select("Select Filename from NZBFiles where Filename=?", {clean});
    return rs && !rs->Eof();
  });
}

std::string FixNZBFilename(std::string_view name) {
  fw::Database db;
  db.SetDatabaseFile(GlobalDBPath());
  if (GlobalDBPath().empty() || !db.Connect()) return "";
  return FixNZBFilename(db, name);
}

}  // namespace Code
