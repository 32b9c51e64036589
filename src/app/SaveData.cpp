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
    token.Release();
    if (Done)
      Done();
    else if (!fw::EqualsText(ReturnTo, Code::kNoCallBack))
      DoReturnCall();
  } catch (const std::exception&) {
    // The token went back with its holder. A caller that waits on the call-back is told all the same,
    // so it never waits for good; what it reads then is what is stored.
    if (Done) Done();
  }
}

void SaveData::DoReturnCall() { Code::CallWindowMethod<void()>(ReturnTo); }
