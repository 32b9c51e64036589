#include "app/InsertRecord.h"

#include <cstdint>
#include <exception>

#include "app/CodeDatabase.h"
#include "app/CodeWindowMethods.h"
#include "framework/Database.h"
#include "framework/Text.h"

InsertRecord::InsertRecord() = default;
InsertRecord::~InsertRecord() = default;

void InsertRecord::Run() {
  try {
    db = std::make_unique<fw::Database>();
    Code::ConnectWithRetry(*db);
    // The call-back runs while the token is still held, so the new row is listed before anyone writes.
    Code::TokenHold token(turn_);
    db->Begin();
    bool lastInserted = false;
    for (const auto& rec : pRec) {
      lastInserted = db->InsertRecord(pTable, rec);
      Yield();
    }
    bool committed = db->Commit();
    if (!committed) db->Rollback();
    // Only a row that is really there may be handed back: a refused last record would otherwise give
    // the window a stale or zero ID to list.
    if (committed && lastInserted && !fw::EqualsText(ReturnTo, Code::kNoCallBack))
      DoReturnCall(db->LastRowID());
  } catch (const std::exception&) {
    // Ends silently; the token went back with its holder.
  }
}

// The row ID is 64-bit; a call-back registered with a 32-bit ID gets it only when it fits, never cut.
void InsertRecord::DoReturnCall(int64_t id) {
  if (Code::CallWindowMethod<void(int64_t)>(ReturnTo, id)) return;
  if (id >= INT32_MIN && id <= INT32_MAX &&
      Code::CallWindowMethod<void(int32_t)>(ReturnTo, static_cast<int32_t>(id)))
    return;
  Code::CallWindowMethod<void()>(ReturnTo);
}
