/*
 * Runs the downloader's queued assemblies on their own thread.
 */
#include "browser_download/fnkConcat.h"

#include "browser_download/fnkDownloader.h"

fnkConcat::fnkConcat(fnkDownloader* downloader) : fw::Thread(downloader), pDownloader(downloader) {}

void fnkConcat::Run() {
  while (pDownloader->Assemble()) pDownloader->HandBack();
  // Raised once the queue is empty, so the timer resumes the walk too.
  pDownloader->ThreadFlag = true;
  pDownloader->HandBack();
}
