#include "browser_download/fnkDecodePicture.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

#include "app/CodeDatabase.h"
#include "app/CodeGlobals.h"
#include "browser/Fennick.h"
#include "browser_download/fnkViewer.h"
#include "framework/Database.h"
#include "framework/StaticText.h"
#include "news/Assembly.h"
#include "toolkit/CodeModule.h"

namespace {

constexpr int64_t kRetryMs = 100;

// Gives the write token back on every way out, a kill included.
struct TokenGuard {
  bool held = false;
  ~TokenGuard() {
    if (held) Code::DBFree = true;
  }
};

}  // namespace

fnkDecodePicture::fnkDecodePicture(fnkViewer* viewer) : fw::Thread(viewer), w(viewer) {}

fnkDecodePicture::~fnkDecodePicture() = default;

void fnkDecodePicture::Run() {
  // The viewer may be given the next picture while this one decodes: work on copies.
  const std::string name = w->TheFilename;
  const std::string ext = w->TheExt;
  const std::string encoding = w->Encoding;
  const int64_t filesID = w->TheFilesID;
  const std::string temp = w->TempName();
  if (!w->fDownloads) return;
  const std::string folder = w->fDownloads->AbsolutePath();

  w->stStatus->SetText("Decoding: " + name);
  w->stStatus->Refresh();
  std::ifstream in(folder + "/" + temp, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  in.close();

  news::Assembler assembler(folder, folder, temp + ".joined", temp + ".out");
  assembler.AssumeEncoding(encoding);
  news::AssemblyResult result;
  if (assembler.AddPart(text.str()))
    result = assembler.Finish(name, [] { fw::Thread::YieldCurrent(); });
  else
    result.problem = "a file could not be written";
  assembler.RemoveWorkFiles();
  if (result.outcome != news::ArticleOutcome::Finished) {
    // The saved article stays, so nothing is lost; the row keeps its status.
    w->stStatus->SetText("Could not decode " + name + " (" + result.problem + ").");
    if (w->PictureDone) w->PictureDone();
    return;
  }
  w->LoadFile(result.output.string(), ext, name);
  if (w->TheImage.IsNull()) {
    w->stStatus->SetText("Could not show " + name + ": it is not a picture this viewer can read.");
    if (w->PictureDone) w->PictureDone();
    return;
  }
  ::unlink((folder + "/" + temp).c_str());
  Code::ReaderUpdateFilesID = filesID;
  Fennick::Get().Show();
  MarkDownloaded(filesID);
  if (w->PictureDone) w->PictureDone();
}

bool fnkDecodePicture::MarkDownloaded(int64_t filesID) {
  db = std::make_unique<fw::Database>();
  db->SetDatabaseFile(Code::GlobalDBPath());
  while (!db->Connect()) Sleep(kRetryMs);
  TokenGuard token;
  while (!(token.held = Code::LockDB())) Sleep(kRetryMs);
  const bool ok =
      db->Execute("Update Files Set Status='Downloaded' where ID=?", {fw::SqlValue(filesID)}) && db->Commit();
  return ok;
}
