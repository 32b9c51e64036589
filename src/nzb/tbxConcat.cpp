#include "nzb/tbxConcat.h"

#include <exception>
#include <optional>

#include "nzb/Tibbex.h"
#include "toolkit/CodeActiveFiles.h"

tbxConcat::tbxConcat(Tibbex* window) : fw::Thread(window), w(window) {}

void tbxConcat::Run() {
  while (const std::optional<Job> job = w->NextAssembly()) {
    try {
      w->Assemble(*job);
    } catch (const std::exception& e) {
      // The loop must hear back whatever went wrong, or it would wait for ever.
      Code::RemoveFromActiveFiles(job->fileName);
      w->ShowAssembly("Could not assemble " + job->fileName + ": " + e.what());
    }
    w->HandBack();
  }
  w->ThreadFlag = true;
  w->HandBack();
}
