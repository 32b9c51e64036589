#pragma once
// Deleting many Files rows without holding up the windows. A group's rows (Clear, Reset, expiry) may
// number hundreds of thousands: one DELETE of them runs for a second or more on the GUI thread, where
// the writers run, and so does the commit of one transaction of them all (it rewrites the whole log).
// Here they go a step of at most kRowsPerStep rows at a time, in ID order, each step committed, with a
// yield between steps. The write token is held throughout, so no other write comes between the steps
// and the rows that are left at the end are the same; a reader may meanwhile see some of them gone.
#include <cstdint>
#include <string>
#include <vector>

#include "app/CodeDatabase.h"
#include "framework/DatabaseRecord.h"

namespace fw {
class Database;
}

namespace FilesDeletion {

inline constexpr int kRowsPerStep = 1000;

// Deletes the rows of group groupID that meet condition (SQL over the Files columns, its placeholders
// bound to values; empty for every row of the group) on db, in steps. The caller holds the write token.
// A transaction the caller has open is committed first and a new one is open again at the end. False
// when a statement fails; the steps committed before it stay done.
bool Run(fw::Database& db, int64_t groupID, const std::string& condition,
         const std::vector<fw::SqlValue>& values);

// The same for Code::SaveToDB: the writer runs it in steps; its text is the one DELETE it stands for.
Code::SqlStatement Statement(int64_t groupID, const std::string& condition = {},
                             std::vector<fw::SqlValue> values = {});

}  // namespace FilesDeletion
