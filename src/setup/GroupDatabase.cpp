#include "setup/GroupDatabase.h"

#include <memory>

#include "framework/Database.h"
#include "framework/RecordSet.h"
#include "setup/NewsgroupsReply.h"
#include "toolkit/CodeSubject.h"

namespace GroupDatabase {

namespace {

// Names per insert statement: far below SQLite's limit on bound values.
constexpr size_t kNamesPerInsert = 500;

std::string InsertText(size_t rows) {
  std::string sql = "Insert Into Groups (Name) VALUES (?)";
  sql.reserve(sql.size() + rows * 4);
  for (size_t i = 1; i < rows; ++i) sql += ",(?)";
  return sql;
}

}  // namespace

std::string FileNameFor(const std::string& serverName) {
  return Code::CleanFilename(serverName + " - Groups.sdb");
}

std::optional<fw::FolderItem> NewsgroupsFolder() {
  std::optional<fw::FolderItem> f = fw::FolderItem::ApplicationFolder().Child("Newsgroups");
  if (!f) return std::nullopt;
  if (!f->IsFolder() && !f->CreateAsFolder(fw::MadeFor::Suite)) return std::nullopt;
  return f;
}

bool CreateSchema(fw::Database& db) {
  db.Begin();
  // Each statement's failure is skipped, as every write on a group file is: the commit still runs.
  db.Execute("CREATE TABLE Groups (Name varchar, ID integer, PRIMARY KEY(ID))");
  db.Execute("CREATE TABLE Misc (LastDate varchar)");
  db.Execute("CREATE INDEX GroupsNameIndex ON Groups (Name)");
  db.Execute("Insert Into Misc (LastDate) VALUES ('')");
  return db.Commit();
}

int64_t CountGroups(fw::Database& db) {
  if (!db.IsConnected()) return 0;
  auto rs = db.Select("Select count(*) as x from Groups");
  if (!rs || rs->Eof()) return 0;
  return rs->Field("x").IntegerValue();
}

std::optional<std::string> ReadLastDate(fw::Database& db) {
  if (!db.IsConnected()) return std::nullopt;
  auto rs = db.Select("Select * from Misc");
  if (!rs || rs->Eof()) return std::nullopt;
  return rs->Field("LastDate").StringValue();
}

std::unique_ptr<fw::RecordSet> Search(fw::Database& db, std::string_view typed) {
  if (!db.IsConnected()) return nullptr;
  return db.Select("Select * from Groups where Name Like ? Order by Name",
                   {fw::SqlValue(NewsgroupsReply::SearchPattern(typed))});
}

void GroupInserter::Add(std::string_view name) {
  pending_.emplace_back(name);
  if (pending_.size() >= kNamesPerInsert) Flush();
}

void GroupInserter::Flush() {
  if (pending_.empty()) return;
  std::vector<fw::SqlValue> params;
  params.reserve(pending_.size());
  for (std::string& n : pending_) params.emplace_back(std::move(n));
  static const std::string full = InsertText(kNamesPerInsert);
  const std::string sql = pending_.size() == kNamesPerInsert ? full : InsertText(pending_.size());
  pending_.clear();
  db_.Execute(sql, params);  // a failing statement is skipped; the walk goes on
}

StoreResult StoreGroupList(fw::Database& db, std::string_view reply, const StoreOptions& options) {
  StoreResult result;
  NewsgroupsReply::GroupListReader reader(reply);
  if (!reader.StatusOK()) {
    result.outcome = StoreOutcome::Refused;
    return result;
  }
  if (!NewsgroupsReply::ListReplyEnded(reply)) {
    result.outcome = StoreOutcome::CutShort;
    return result;
  }
  // A full list is written once at the commit; a cache that holds its pages keeps SQLite from spilling
  // half-built index pages to the log on the way.
  db.Execute("PRAGMA cache_size = -65536");
  if (!db.IsConnected() || !db.Begin()) {
    result.outcome = StoreOutcome::DatabaseFailed;
    return result;
  }
  // Whatever ends this early (a killed thread unwinding) leaves the transaction to be rolled back.
  struct RollbackGuard {
    fw::Database& db;
    bool armed = true;
    ~RollbackGuard() {
      if (armed) db.Rollback();
    }
  } guard{db};
  db.Execute("Update Misc Set LastDate=?", {fw::SqlValue(options.lastDate)});
  if (options.replace) {
    // Building the name index once over the whole list is far cheaper than keeping it up to date
    // through hundreds of thousands of inserts; both happen inside the one transaction.
    db.Execute("DROP INDEX IF EXISTS GroupsNameIndex");
    db.Execute("Delete from Groups");
  }
  GroupInserter inserter(db);
  std::string_view name;
  while (reader.Next(name)) {
    inserter.Add(name);
    if (options.names) options.names->emplace_back(name);
    ++result.count;
    if (options.afterName) options.afterName(result.count);
  }
  inserter.Flush();
  if (options.replace) db.Execute("CREATE INDEX IF NOT EXISTS GroupsNameIndex ON Groups (Name)");
  if (!reader.SawEnd()) {
    result.outcome = StoreOutcome::CutShort;
    return result;  // rolled back by the guard
  }
  guard.armed = false;
  if (!db.Commit()) {
    db.Rollback();
    result.outcome = StoreOutcome::DatabaseFailed;
  }
  return result;
}

}  // namespace GroupDatabase
