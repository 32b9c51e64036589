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

// Removes the saved article and the decoder's work files on every way out: a failed or killed decode
// leaves nothing behind in the downloads folder, and the row still asks for the picture.
struct TempFiles {
  std::string base;
  ~TempFiles() {
    for (const char* ext : {"", fnkViewer::kJoined, fnkViewer::kDecoded}) ::unlink((base + ext).c_str());
  }
};

}  // namespace

fnkDecodePicture::fnkDecodePicture(fnkViewer* viewer, Picture picture)
    : fw::Thread(viewer), w(viewer), picture_(std::move(picture)) {}

fnkDecodePicture::~fnkDecodePicture() = default;

void fnkDecodePicture::Run() {
  const Picture& p = picture_;
  TempFiles temps{p.folder + "/" + p.temp};
  w->stStatus->SetText("Decoding: " + p.name);
  w->stStatus->Refresh();
  std::ifstream in(p.folder + "/" + p.temp, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  in.close();

  news::Assembler assembler(p.folder, p.folder, p.temp + fnkViewer::kJoined, p.temp + fnkViewer::kDecoded);
  assembler.AssumeEncoding(p.encoding);
  news::AssemblyResult result;
  if (assembler.AddPart(text.str()))
    result = assembler.Finish(p.name, [] { fw::Thread::YieldCurrent(); });
  else
    result.problem = "a file could not be written";
  assembler.RemoveWorkFiles();
  if (result.outcome != news::ArticleOutcome::Finished) {
    // The row keeps its status, so the picture can be asked for again.
    w->stStatus->SetText("Could not decode " + p.name + " (" + result.problem + ").");
    if (w->PictureDone) w->PictureDone();
    return;
  }
  w->LoadFile(result.output.string(), p.ext, p.name);
  // Shown or not, the file is saved: the row is downloaded all the same.
  if (w->TheImage.IsNull())
    w->stStatus->SetText("Could not show " + p.name + ": it is not a picture this viewer can read.");
  // The browser is told of the row only once it is stored; the browser is read after the store, which may
  // wait, for the user may close it meanwhile.
  const bool stored = MarkDownloaded(p.filesID);
  Fennick& browser = Fennick::Get();
  if (stored) browser.HandBackDownloaded(p.filesID);
  // The picture may arrive while the user types in another program: the browser must not take their
  // keys, where Delete clears files.
  browser.ShowWithinApp();
  if (w->PictureDone) w->PictureDone();
}

bool fnkDecodePicture::MarkDownloaded(int64_t filesID) {
  db = std::make_unique<fw::Database>();
  db->SetDatabaseFile(Code::GlobalDBPath());
  while (!db->Connect()) Sleep(kRetryMs);
  // In the writers' queue, and given back on every way out, a kill included.
  Code::TokenHold token;
  const bool ok =
      db->Execute("Update Files Set Status='Downloaded' where ID=?", {fw::SqlValue(filesID)}) && db->Commit();
  return ok;
}
