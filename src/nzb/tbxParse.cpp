#include "nzb/tbxParse.h"

#include <chrono>

#include "app/CodeDatabase.h"
#include "app/CodeGlobals.h"
#include "app/CodeNZBNames.h"
#include "framework/Database.h"
#include "framework/DatabaseRecord.h"
#include "framework/ListBox.h"
#include "framework/LongBinaryStream.h"
#include "framework/MessageBox.h"
#include "framework/ProgressBar.h"
#include "framework/PushButton.h"
#include "framework/StaticText.h"
#include "framework/TabPanel.h"
#include "nzb/NZBReader.h"
#include "nzb/Tibbex.h"
#include "setup/FileTypesWin.h"
#include "toolkit/CodeModule.h"
#include "toolkit/CodeSubject.h"

namespace {

constexpr const char* kUnreadable = "Can't read the NZB file.";
constexpr const char* kNotSaved = "Couldn't save the imported files in Drovana.sdb.";
constexpr const char* kNoFilename =
    "Can't find filename in subject. Please look at this subject, spot the file extension, add it to the "
    "File Types window, and then re-import the NZB file.";
// Lines read between two turns of the other threads: the clock is looked at only this often.
constexpr int kLinesPerClockCheck = 64;
constexpr int64_t kSliceMs = 15;
constexpr int64_t kReadPiece = 1 << 20;

// Rolls back what a killed or failed import left open, before its token is given back.
struct RollbackOnExit {
  fw::Database& db;
  ~RollbackOnExit() {
    if (db.InTransaction()) db.Rollback();
  }
};

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The name made unique against this import's rows, and short enough that its part-file names
// ("-p00001.txt" added) still fit in a folder.
std::string UniqueName(fw::Database& db, const std::string& fileName) {
  std::string name = Code::FixNZBFilename(db, fileName);
  if (name.size() > Code::CleanFilenameMaxBytes) {
    const size_t room = Code::CleanFilenameMaxBytes - Code::kNZBDupeSuffix.size() - 4;
    std::string base = Code::CleanFilename(fileName);
    size_t cut = base.size() - room;
    // The tail is kept, as CleanFilename keeps it; never start inside a UTF-8 sequence.
    while (cut < base.size() && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) ++cut;
    name = Code::FixNZBFilename(db, base.substr(cut));
  }
  return name;
}

}  // namespace

tbxParse::tbxParse(Tibbex* window) : fw::Thread(window), w(window) {}

tbxParse::~tbxParse() = default;

void tbxParse::AfterLine(int64_t position, int64_t length) {
  if (length > 0) {
    const int p = static_cast<int>(position * 100 / length);
    if (p != percent_) {
      percent_ = p;
      w->barParse->SetValue(p);
      w->barParse->Refresh();
    }
  }
}

void tbxParse::Run() {
  w->DisableScreen();
  w->pbStart->SetEnabled(false);
  percent_ = -1;
  w->barParse->SetValue(0);
  w->barParse->SetVisible(true);
  w->barParse->Refresh();
  Code::UnknownNZBFileNo = 0;

  db = std::make_unique<fw::Database>();
  Code::ConnectWithRetry(*db);

  std::unique_ptr<fw::LongBinaryStream> file =
      w->fNZB ? fw::LongBinaryStream::Open(*w->fNZB, false) : nullptr;
  if (!file) {
    BailOut(kUnreadable);
    return;
  }
  const std::string nzbName = w->fNZB->Name();

  // Read a piece at a time: the file may be tens of megabytes.
  NZB::Reader reader([&file](std::string& out) { out += file->Read(kReadPiece); }, file->Length());
  int lines = 0;
  lastYieldMs_ = NowMs();
  auto turn = [&] {
    if (++lines % kLinesPerClockCheck != 0) return;
    if (NowMs() - lastYieldMs_ >= kSliceMs) {
      fw::Thread::YieldCurrent();
      lastYieldMs_ = NowMs();
    }
  };
  reader.AfterLine = [&] {
    AfterLine(reader.Position(), reader.Length());
    turn();
  };
  reader.AfterElementLine = turn;

  std::string failure;
  std::string failedSubject;
  double total = 0;
  {
    Code::TokenHold token;
    RollbackOnExit rollback{*db};
    // One transaction: the previous import's rows and totals go only with the commit of the new ones.
    db->Begin();
    db->Execute("Delete From NZBFiles");
    NZB::Element e;
    while (reader.Next(e)) {
      std::string fileName, ext;
      int32_t partNo = 0, partCount = 0;
      Code::ScanForBinaryPost(e.subject, fileName, ext, partNo, partCount);
      if (fileName.empty()) {
        failure = kNoFilename;
        failedSubject = e.subject;
        break;
      }
      fw::DatabaseRecord r;
      r.IntegerColumn("PartsDone", 0);
      r.Column("Done", "No");
      r.IntegerColumn("ServerErrors", 0);
      r.Column("Filename", UniqueName(*db, fileName));
      r.IntegerColumn("TotalParts", e.totalParts);
      r.IntegerColumn("TotalBytes", e.totalBytes);
      r.Column("Ext", ext);
      r.Column("Parts", e.parts);
      r.Column("Groups", e.groups);
      if (!db->InsertRecord("NZBFiles", r)) {
        failure = kNotSaved;
        break;
      }
      total += static_cast<double>(e.totalBytes);
    }
    if (failure.empty() && reader.Failed()) failure = NZB::FailureText(reader.GetFailure());
    if (failure.empty()) {
      const bool saved = db->Execute("Update Settings_Tibbex set ExpectedBytes=?", {total}) &&
                         db->Execute("Update Settings_Tibbex set CompletedBytes=0") &&
                         db->Execute("Update Settings_Tibbex set Name=?", {nzbName}) && db->Commit();
      if (!saved) failure = kNotSaved;
    }
  }
  // The token is free again before anything waits for the user.
  if (!failure.empty()) {
    BailOut(failure, failedSubject);
    return;
  }

  w->BytesLeft = total;
  w->barParse->SetVisible(false);
  w->LoadFiles();
  w->SettleStatus(nzbName + " imported. Click Start to begin downloading.");
  w->EnableScreen();
  w->pbStart->SetEnabled(true);
  w->TabPanel1->SetValue(3);
}

void tbxParse::BailOut(const std::string& message, const std::string& subject) {
  if (message == kNoFilename) {
    fw::Single<FileTypesWin>::Get().Show();
    fw::MsgBox(message + Code::CRLF + Code::CRLF + subject);
  } else {
    fw::MsgBox(message);
  }
  // The user may have closed the window while the message was up.
  if (w->IsClosed()) return;
  w->barParse->SetVisible(false);
  w->LoadFiles();
  // Reading the list back leaves its own working status behind; the user is told the import ended.
  w->SettleStatus(Tibbex::kImportFailed);
  w->EnableScreen();
  w->pbStart->SetEnabled(true);
}
