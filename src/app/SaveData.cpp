#include "app/SaveData.h"

#include <exception>

#include "app/CodeDatabase.h"
#include "app/CodeWindowMethods.h"
#include "framework/Database.h"
#include "framework/Text.h"

SaveData::SaveData() = default;
SaveData::~SaveData() = default;

void SaveData::Run() {
  try {
    db = std::make_unique<fw::Database>();
    Code::ConnectWithRetry(*db);
    Code::TokenHold token(turn_);
    // One transaction for the list: a refused statement is passed over, the others still count.
    db->Begin();
    for (const auto& s : sql) {
      Code::Execute(*db, s);
      Yield();
    }
    if (!db->Commit()) db->Rollback();
    db->Close();
  } catch (const std::exception&) {
    // A statement that threw ends the write: what it began is rolled back and the connection closed (the
    // token went back with its holder), so whoever is called back next can write.
    if (db) {
      db->Rollback();
      db->Close();
    }
  }
  // Once, whether the write went through or not, so a caller that waits on it never waits for good;
  // what it reads then is what is stored. A call-back that throws ends the thread as any failure does.
  if (Done)
    Done();
  else if (!fw::EqualsText(ReturnTo, Code::kNoCallBack))
    DoReturnCall();
}

void SaveData::DoReturnCall() { Code::CallWindowMethod<void()>(ReturnTo); }
