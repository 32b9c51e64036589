#pragma once
// The analysis of one overview batch (the browsers' header analysis thread): waits for its own
// connection and its turn at the write token, analyses the batch's reply in one transaction, lists the
// rows, hands the other browser's rows over, stores the batch's scanned range, commits and tells the scan
// it has ended. One object per batch, owned by the scan's window.
#include <cstdint>

#include "framework/Database.h"
#include "framework/Thread.h"
#include "news/HeaderScan.h"

class fnkAnalyze final : public fw::Thread {
 public:
  fnkAnalyze(HeaderScan& w, HeaderScan::Batch batch);

  HeaderScan& w;
  // The window's analysis connection, kept from batch to batch so its page cache stays warm.
  fw::Database& db;

 protected:
  void Run() override;

 private:
  HeaderScan::Batch batch_;
};
