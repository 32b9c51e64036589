#include "browser_download/fnkDecodePicture.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/CodeDatabase.h"
#include "app/CodeGlobals.h"
#include "browser/Fennick.h"
#include "browser_download/fnkViewer.h"
#include "framework/Database.h"
#include "framework/StaticText.h"
#include "news/Assembly.h"
#include "news/AssemblyOutcome.h"
#include "toolkit/CodeModule.h"

namespace {

constexpr int64_t kRetryMs = 100;

// Removes the saved article and the decoder's work files on every way out: a failed or killed decode
// leaves nothing behind in the downloads folder, and the row still asks for the picture.
struct TempFiles {
  std::string base;
  ~TempFiles() {
    for (const char* ext : {"", fnkViewer::kJoined, fnkViewer::kDecoded}) ::unlink((base + ext).c_str());
  }
};

}  // namespace

// What the viewer does with a decoded picture's outcome (news::TakeOutcome): it records and names the file
// as the downloaders do; it has no part files, no list rows or debug log of its own, and says itself what
// went wrong.
class fnkDecodePicture::Outcome final : public news::AssemblyOutcomeHost {
 public:
  explicit Outcome(fnkDecodePicture& thread) : thread_(thread) {}
  bool stored = false;

  void RemoveParts(const std::vector<int64_t>&) override {}
  void ReleaseFile() override {}
  void Tell(const std::string&) override {}
  void Log(const std::string&) override {}
  void ShowRow(const std::string&, const std::string&, const std::string&) override {}
  void StoreKept(const std::string&, std::vector<Code::SqlStatement>) override {}
  bool StoreMade(std::vector<Code::SqlStatement> forget) override {
    stored = thread_.MarkDownloaded(thread_.picture_.filesID, forget);
    return stored;
  }
  void StoreName(const std::string&) override {}
  void Count(news::FileEnd) override {}

 private:
  fnkDecodePicture& thread_;
};

fnkDecodePicture::fnkDecodePicture(fnkViewer* viewer, Picture picture)
    : fw::Thread(viewer), w(viewer), picture_(std::move(picture)) {}

fnkDecodePicture::~fnkDecodePicture() = default;

void fnkDecodePicture::Run() {
  const Picture& p = picture_;
  TempFiles temps{p.folder + "/" + p.temp};
  // The user may pick another row at any yield: only the selected row's picture and texts are shown, and
  // this one is saved and recorded all the same.
  const auto selected = [this, &p] { return w->IsSelected(p.filesID); };
  if (selected()) {
    w->stStatus->SetText("Decoding: " + p.name);
    w->stStatus->Refresh();
  }
  std::ifstream in(p.folder + "/" + p.temp, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  in.close();

  news::Assembler assembler(p.folder, p.folder, p.temp + fnkViewer::kJoined, p.temp + fnkViewer::kDecoded);
  assembler.AssumeEncoding(p.encoding);
  // The file takes its name only once it is recorded as this post's, beside another file of that name.
  assembler.NamesLater();
  news::AssemblyResult result;
  if (assembler.AddPart(text.str()))
    result = assembler.Finish(p.name, [] { fw::Thread::YieldCurrent(); });
  else
    result.problem = "a file could not be written";
  bool stored = false;
  if (result.outcome == news::ArticleOutcome::Finished) {
    // Shown before it is recorded and named: the record may wait for another writer.
    const std::filesystem::path decoded = result.unnamed.empty() ? result.output : result.unnamed;
    const std::string placed = result.output.filename().string();
    if (selected()) {
      w->LoadFile(decoded.string(), p.ext, placed);
      // Shown or not, the file is saved: the row is downloaded all the same.
      if (w->TheImage.IsNull())
        w->stStatus->SetText("Could not show " + placed + ": it is not a picture this viewer can read.");
    }
    ConnectDatabase();
    Outcome outcome(*this);
    news::TakeOutcome(result, assembler, p.name, {}, p.postKey, *db, outcome);
    stored = outcome.stored;
  }
  assembler.RemoveWorkFiles();
  if (result.outcome != news::ArticleOutcome::Finished) {
    // The row keeps its status, so the picture can be asked for again.
    if (selected()) {
      w->ClearPicture();
      w->stStatus->SetText("Could not decode " + p.name + " (" + result.problem + ").");
    }
    if (w->PictureDone) w->PictureDone();
    return;
  }
  // The browser is told of the row only once it is stored; the browser is read after the store, which may
  // wait, for the user may close it meanwhile.
  Fennick& browser = Fennick::Get();
  if (stored) browser.HandBackDownloaded(p.filesID);
  // The picture may arrive while the user types in another program: the browser must not take their
  // keys, where Delete clears files.
  if (selected()) browser.ShowWithinApp();
  if (w->PictureDone) w->PictureDone();
}

void fnkDecodePicture::ConnectDatabase() {
  if (db) return;
  db = std::make_unique<fw::Database>();
  db->SetDatabaseFile(Code::GlobalDBPath());
  while (!db->Connect()) Sleep(kRetryMs);
}

bool fnkDecodePicture::MarkDownloaded(int64_t filesID, const std::vector<Code::SqlStatement>& forget) {
  // In the writers' queue, and given back on every way out, a kill included.
  Code::TokenHold token;
  const bool ok = db->Execute("Update Files Set Status='Downloaded' where ID=?", {fw::SqlValue(filesID)});
  // The post's records that know no file any more go with it.
  for (const Code::SqlStatement& s : forget) s.run ? s.run(*db) : db->Execute(s.sql, s.params);
  return db->Commit() && ok;
}
