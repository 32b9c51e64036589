#include "nzb/tbxConcat.h"

#include <exception>

#include "framework/StaticText.h"
#include "nzb/Tibbex.h"
#include "toolkit/CodeActiveFiles.h"

tbxConcat::tbxConcat(Tibbex* window, Job j) : fw::Thread(window), w(window), job(std::move(j)) {}

void tbxConcat::Run() {
  try {
    w->Assemble(job);
  } catch (const std::exception& e) {
    // The loop must hear back whatever went wrong, or it would wait for ever.
    Code::RemoveFromActiveFiles(job.fileName);
    w->SetStatus("Could not assemble " + job.fileName + ": " + e.what());
  }
  w->ThreadFlag = true;
  w->HandBack();
}
