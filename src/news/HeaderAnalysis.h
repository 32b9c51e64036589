#pragma once
// The analysis of one overview batch into Files rows, on a connection inside the caller's transaction.
// No windows: it reports what it added and changed, and the caller updates the lists.
//
// A row is found by (Filename, Poster, NewsgroupsID) and read at most once per batch; the parts met for
// it are gathered and the row is written once when the batch finishes, so a file of many thousand parts
// costs the same per header as many small files.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "news/ScanProfile.h"

namespace fw {
class Database;
}

// One Files row the batch inserted or changed, with what the lists show of it.
struct AnalyzedRow {
  int64_t id = 0;
  bool isNew = false;
  std::string ext;
  std::string subject;  // the last 255 characters of the subject of the line that created it (new rows)
  std::string poster;
  std::string date;  // SQL date-time text
  int64_t totalParts = 0;
  int64_t partsFound = 0;
  int64_t totalBytes = 0;
  std::string status;
};

// What a new row stores and lists of its subject: its last 255 bytes, starting at a character. A cut that
// would fall inside a UTF-8 character starts after it instead; bytes that are not UTF-8 count one each. Of a
// row whose stored subject may have been cut (MayBeCut), the scan records the file name it parsed of the
// whole subject in LongSubjects (with the row's ID and stored Subject): the row's key, cut to a file name's
// length, as Name, and the name whole as WholeName. The cut may take the name's start, and the key keeps
// only its last bytes; a subject stored whole within reach of the cut has its record too, so that only a
// row an earlier build scanned lacks one.
inline constexpr size_t kStoredSubjectBytes = 255;
std::string_view StoredSubject(std::string_view subject);
// Whether a stored subject may be the cut end of a longer one: the cut keeps its last 255 bytes, less those
// of a character it falls in.
inline bool MayBeCut(std::string_view storedSubject) {
  return storedSubject.size() + 3 >= kStoredSubjectBytes;
}

// The list cells of a row: percent ("##0", whole parts only, so "100" means complete), size in MB.
std::string PercentCell(int64_t partsFound, int64_t totalParts);
std::string SizeCell(int64_t bytes);

// The part numbers of rows with many parts, kept from batch to batch by the scan so that a growing file
// is not read back whole for every batch. An entry counts only while the row it was read from still has
// its file name, poster, part count, byte count and lowest article: a row deleted (reset, clear, expiry)
// and its ID given to a new row must never lend the new row its parts. Clear it when a batch is rolled
// back and when a search starts.
struct PartCache {
  struct Entry {
    std::string key;  // file name, NUL, poster
    int64_t partsFound = 0;
    int64_t totalBytes = 0;
    int64_t lowest = 0;
    std::unordered_set<int64_t> parts;
  };
  std::unordered_map<int64_t, Entry> rows;
};

class HeaderAnalysis final {
 public:
  HeaderAnalysis(fw::Database& db, const ScanProfile& profile, int64_t groupID, PartCache* cache = nullptr);

  // One overview line of the reply, never its status line (the terminator and lines of 50 characters or
  // fewer are skipped). The line is decoded and kept; the database is read in Finish.
  bool AddLine(std::string_view line);
  // Looks the batch's files up, applies its lines in order and writes every gathered row; pause (when
  // given) is called after each line. Returns false on a database error (the caller rolls back).
  bool Finish(const std::function<void()>& pause = {});

  int64_t Processed() const { return processed_; }
  // The article number of the last processed line ("" when it had none).
  const std::string& LastArticleNo() const { return lastArticleNo_; }
  // New rows of the own kind and of the other browser's kind.
  int64_t NewOwn() const { return newOwn_; }
  int64_t NewOther() const { return newOther_; }
  // Rows inserted or changed, in the order first met; valid after Finish.
  const std::vector<AnalyzedRow>& Rows() const { return rows_; }
  const std::string& Error() const { return error_; }

  // The FileTypes name of an extension, "???" when it has none (looked up once per batch).
  std::string TypeName(const std::string& ext);

 private:
  struct Pending {
    size_t row = 0;  // index into rows_
    int64_t lowest = 0;
    std::string appended;   // entries to add, each preceded by ","
    std::string parts;      // a new row's whole list
    std::string fileName;   // a new row's
    std::string wholeName;  // a new row's name, whole, when recorded
    bool recorded = false;  // a new row's stored subject may have been cut: its name is recorded
    std::unordered_set<int64_t> ownNumbers;
    std::unordered_set<int64_t>* partNumbers = nullptr;  // ownNumbers or a cache entry's
    bool dirty = false;
  };
  // An overview line of a binary post, decoded by AddLine.
  struct Decoded {
    std::string fileName, ext, poster, subject, date, articleNo;
    std::string wholeName;  // of a subject whose row would record it (MayBeCut)
    int64_t article = 0;
    int64_t bytes = 0;
    int32_t partNo = 0;
    int32_t partCount = 0;
  };
  // A Files row the batch's look-up found.
  struct Found {
    int64_t id = 0, totalParts = 0, partsFound = 0, totalBytes = 0, lowest = 0;
    std::string ext, status;
  };
  bool LookUpRows();
  bool Apply(const Decoded& d);
  bool Fail(const std::string& what);

  fw::Database& db_;
  const ScanProfile& profile_;
  int64_t groupID_;
  PartCache* cache_;
  int64_t processed_ = 0;
  std::string lastArticleNo_;
  int64_t newOwn_ = 0;
  int64_t newOther_ = 0;
  std::vector<AnalyzedRow> rows_;
  std::unordered_map<std::string, Pending> pending_;
  std::unordered_map<std::string, std::string> typeNames_;
  std::string error_;
  std::string batchDate_;  // when the batch met its first new row: the date of rows whose own date is no date
  std::string key_;
  std::vector<Decoded> lines_;
  std::unordered_map<std::string, Found> found_;
};
