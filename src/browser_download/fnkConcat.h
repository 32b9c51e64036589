#pragma once
// The assembly thread of a downloader: joins and decodes the queued files one after another, handing
// back after each, while the walk goes on fetching the next ones.
#include "framework/Thread.h"

class fnkDownloader;

class fnkConcat final : public fw::Thread {
 public:
  explicit fnkConcat(fnkDownloader* downloader);
  fnkDownloader* pDownloader;

 protected:
  void Run() override;
};
