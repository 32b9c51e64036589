#pragma once
// The analysis of one overview batch (the browsers' header analysis thread): waits for its own
// connection and the write token, takes the reply from the scan's socket, analyses it in one
// transaction, lists the rows, hands the other browser's rows over, stores the scanned range, commits
// and asks the scan for the next batch. One object per batch, owned by the scan's window.
#include <cstdint>

#include "framework/Database.h"
#include "framework/Thread.h"

class HeaderScan;

class fnkAnalyze final : public fw::Thread {
 public:
  // refused: the XOVER was refused with a reply that means "no articles there": an empty batch.
  fnkAnalyze(HeaderScan& w, bool refused);

  HeaderScan& w;
  // The window's analysis connection, kept from batch to batch so its page cache stays warm.
  fw::Database& db;

 protected:
  void Run() override;

 private:
  bool refused_;
};
