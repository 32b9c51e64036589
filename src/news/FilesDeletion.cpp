#include "news/FilesDeletion.h"

#include <initializer_list>
#include <limits>
#include <optional>
#include <utility>

#include "framework/Database.h"
#include "framework/RecordSet.h"
#include "framework/Thread.h"

namespace FilesDeletion {

namespace {

std::string Where(const std::string& condition) {
  return condition.empty() ? std::string() : " and (" + condition + ")";
}

// groupID, then the extra values, then the ID bounds.
std::vector<fw::SqlValue> Values(int64_t groupID, const std::vector<fw::SqlValue>& values,
                                 std::initializer_list<int64_t> bounds) {
  std::vector<fw::SqlValue> out{fw::SqlValue(groupID)};
  out.insert(out.end(), values.begin(), values.end());
  for (int64_t b : bounds) out.emplace_back(b);
  return out;
}

}  // namespace

bool Run(fw::Database& db, int64_t groupID, const std::string& condition,
         const std::vector<fw::SqlValue>& values) {
  const std::string where = "NewsgroupsID=?" + Where(condition);
  // The group's index holds its rows in ID order, so each step starts where the last one ended.
  const std::string next = "Select max(ID) from (Select ID from Files where " + where +
                           " and ID>? order by ID limit " + std::to_string(kRowsPerStep) + ")";
  const std::string step = "Delete from Files where " + where + " and ID>? and ID<=?";
  // What the caller's transaction holds so far is stored first; it gets an open one back.
  const bool callerTransaction = db.InTransaction();
  if (callerTransaction && !db.Commit()) return false;
  bool ok = true;
  for (int64_t after = std::numeric_limits<int64_t>::min();;) {
    // One step: the last ID of the next rows, then those rows, in one transaction.
    std::optional<int64_t> last;
    const auto findLast = [&] {
      auto rs = db.Select(next, Values(groupID, values, {after}));
      if (!rs) return false;
      if (!rs->Eof() && !rs->IdxField(1).IsNull()) last = rs->IdxField(1).IntegerValue();
      return true;
    };
    ok = db.Begin() && findLast() && (!last || db.Execute(step, Values(groupID, values, {after, *last}))) &&
         db.Commit();
    if (!ok) db.Rollback();
    if (!ok || !last) break;
    after = *last;
    fw::Thread::YieldCurrent();
  }
  if (callerTransaction) db.Begin();
  return ok;
}

Code::SqlStatement Statement(int64_t groupID, const std::string& condition,
                             std::vector<fw::SqlValue> values) {
  Code::SqlStatement s("Delete from Files where NewsgroupsID=?" + Where(condition),
                       Values(groupID, values, {}));
  s.run = [groupID, condition, values = std::move(values)](fw::Database& db) {
    return Run(db, groupID, condition, values);
  };
  return s;
}

}  // namespace FilesDeletion
