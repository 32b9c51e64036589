#pragma once
// The assembly thread of one file of a downloader: joins and decodes it, then hands back.
#include "framework/Thread.h"

class fnkDownloader;

class fnkConcat final : public fw::Thread {
 public:
  explicit fnkConcat(fnkDownloader* downloader);
  fnkDownloader* pDownloader;

 protected:
  void Run() override;
};
