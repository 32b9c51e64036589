#pragma once
// The per-server group file: "<server name> - Groups.sdb" in the folder "Newsgroups", with the tables
// Groups (one row per newsgroup the server lists) and Misc (the stamp of the last stored fetch). Every
// value is bound; the texts of the statements are fixed.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/FolderItem.h"

namespace fw {
class Database;
class RecordSet;
}  // namespace fw

namespace GroupDatabase {

// The file name for a server: the cleaned name followed by " - Groups.sdb".
std::string FileNameFor(const std::string& serverName);

// The folder "Newsgroups" in the application's folder, created when missing; none when it can't be had.
std::optional<fw::FolderItem> NewsgroupsFolder();

// The creation transaction of a new group file: the two tables, the name index and the one Misc row.
bool CreateSchema(fw::Database& db);

// Rows in Groups; 0 also when the file is unconnected or the count fails.
int64_t CountGroups(fw::Database& db);

// Misc.LastDate of the first row; none when there is no row.
std::optional<std::string> ReadLastDate(fw::Database& db);

// The names matching a typed search text (a LIKE fragment, matching anywhere), sorted by name.
std::unique_ptr<fw::RecordSet> Search(fw::Database& db, std::string_view typed);

// Inserts names in multi-row statements, so a list of hundreds of thousands costs few statements.
class GroupInserter final {
 public:
  explicit GroupInserter(fw::Database& db) : db_(db) {}
  GroupInserter(const GroupInserter&) = delete;
  GroupInserter& operator=(const GroupInserter&) = delete;
  void Add(std::string_view name);
  void Flush();

 private:
  fw::Database& db_;
  std::vector<std::string> pending_;
};

struct StoreOptions {
  bool replace = false;  // the stored list is replaced (LIST) or extended (NEWGROUPS)
  std::string lastDate;  // written into Misc.LastDate in the same transaction
  // Called after each name with the count so far (progress, yielding); may throw fw::Killed.
  std::function<void(int64_t count)> afterName;
  // When set, receives every stored name.
  std::vector<std::string>* names = nullptr;
};

enum class StoreOutcome { Stored, Refused, CutShort, DatabaseFailed };

struct StoreResult {
  StoreOutcome outcome = StoreOutcome::Stored;
  int64_t count = 0;
};

// Stores the group names of a whole LIST or NEWGROUPS reply in one transaction. A reply that was
// refused (status not 2xx) or cut short (no final ".") changes nothing, so the stored list stays a
// complete fetch.
StoreResult StoreGroupList(fw::Database& db, std::string_view reply, const StoreOptions& options);

}  // namespace GroupDatabase
