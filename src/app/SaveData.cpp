#include "app/SaveData.h"

#include <exception>

#include "app/CodeWindowMethods.h"
#include "framework/Database.h"
#include "framework/Text.h"

SaveData::SaveData() = default;
SaveData::~SaveData() = default;

void SaveData::Run() {
  bool holding = false;
  try {
    db = std::make_unique<fw::Database>();
    Code::ConnectWithRetry(*db);
    Code::WaitForToken();
    holding = true;
    // One transaction for the list: a refused statement is passed over, the others still count.
    db->Begin();
    for (const auto& s : sql) {
      db->Execute(s.sql, s.params);
      Yield();
    }
    if (!db->Commit()) db->Rollback();
    db->Close();
    holding = false;
    Code::DBFree = true;
    if (!fw::EqualsText(ReturnTo, Code::kNoCallBack)) DoReturnCall();
  } catch (const fw::Killed&) {
    if (holding) Code::DBFree = true;
    throw;
  } catch (const std::exception&) {
    // Ends silently; the token never stays taken.
    if (holding) Code::DBFree = true;
  }
}

void SaveData::DoReturnCall() { Code::CallWindowMethod<void()>(ReturnTo); }
