/*
 * Assembles queued files, handing back after each, then flags the end with one last hand-back.
 */
#include "rarset_download/orxConcat.h"

#include "rarset_download/orxDownloader.h"

orxConcat::orxConcat(orxDownloader* window) : fw::Thread(window), w(window) {}

void orxConcat::Run() {
  while (w->AssembleNext()) w->HandBack();
  w->ThreadFlag = true;
  w->HandBack();
}
