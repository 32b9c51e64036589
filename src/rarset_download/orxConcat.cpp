#include "rarset_download/orxConcat.h"

#include <exception>

#include "framework/StaticText.h"
#include "rarset_download/orxDownloader.h"
#include "toolkit/CodeActiveFiles.h"

orxConcat::orxConcat(orxDownloader* window, Job j) : fw::Thread(window), w(window), job(std::move(j)) {}

void orxConcat::Run() {
  try {
    w->Assemble(job);
  } catch (const std::exception& e) {
    // The loop must hear back whatever went wrong, or it would wait for ever.
    w->Assembling = w->Decoding = false;
    Code::RemoveFromActiveFiles(job.fileName);
    w->stStatus->SetText("Could not assemble " + job.fileName + ": " + e.what());
  }
  w->ThreadFlag = true;
  w->HandBack();
}
