#include "nzb/tbxConcat.h"

#include <exception>
#include <optional>

#include "nzb/Tibbex.h"
#include "nzb/TibbexRun.h"
#include "toolkit/CodeActiveFiles.h"

tbxConcat::tbxConcat(Tibbex* window) : fw::Thread(window), w(window) {}

std::string tbxConcat::Job::PartFileName(int64_t n) const {
  const auto it = messageIDs.find(n);
  return tbxRun::PartFileName(fileName, n, it == messageIDs.end() ? std::string() : it->second);
}

void tbxConcat::Run() {
  while (std::optional<Job> job = w->NextAssembly()) {
    try {
      w->LookUpRecorded(*job);
      w->Assemble(*job);
    } catch (const std::exception& e) {
      // The loop must hear back whatever went wrong, or it would wait for ever.
      Code::RemoveFromActiveFiles(job->fileName);
      w->ShowAssembly("Could not assemble " + job->fileName + ": " + e.what());
    }
    w->AssemblyEnded();
    w->HandBack();
  }
  w->ThreadFlag = true;
  w->HandBack();
}
