#pragma once
// What a downloader (the NZB window, the RAR-set jobs, the newsgroup downloader, the picture viewer) does
// with an assembly's outcome, written once: which part files go and when, what the status line, the debug log
// and the row say, what is stored for a later run, and how the run counts the file. The tool supplies the
// steps that differ (its part file names, rows, tables and counters) as a host.
#include <cstdint>
#include <string>
#include <vector>

#include "app/CodeDatabase.h"
#include "news/Assembly.h"
#include "news/PostFile.h"

namespace fw {
class Database;
}

namespace news {

// How a file ended, for the run's counts.
enum class FileEnd {
  Made,        // whole, under the result's output
  Kept,        // written at full length for repair
  KeptBefore,  // kept again: the file an earlier run kept stays as it was
  Lacking,     // not made: it lacks parts that cannot be left as holes; its parts stay
  Failed,      // not made: damaged, or nothing decodable
};

class AssemblyOutcomeHost {
 public:
  // Deletes the part files of these part numbers.
  virtual void RemoveParts(const std::vector<int64_t>& parts) = 0;
  // Releases the claim on the file's name.
  virtual void ReleaseFile() = 0;
  // Shows the text in the status line and writes it to the debug log.
  virtual void Tell(const std::string& text) = 0;
  // Writes the text to the debug log only.
  virtual void Log(const std::string& text) = 0;
  // The file's row: the name the file has in the downloads folder, the mark of its Done column and its
  // note; an empty name or mark leaves that cell as it is.
  virtual void ShowRow(const std::string& placed, const std::string& mark, const std::string& note) = 0;
  // Stores the mark of a kept file for its row, with `forget`, which drops the post's records that know no
  // file any more (see ForgetStaleRecords), and returns once the store has landed.
  virtual void StoreKept(const std::string& mark, std::vector<Code::SqlStatement> forget) = 0;
  // Stores the file as made, with `forget`, which drops the post's records that know no file any more (a
  // kept one it replaced), and returns once the store has landed: true when the row now says so.
  virtual bool StoreMade(std::vector<Code::SqlStatement> forget) = 0;
  // Stores the name the file was made under when it is not the one in the list (the body named it, or
  // another file held that name).
  virtual void StoreName(const std::string& placed) = 0;
  virtual void Count(FileEnd end) = 0;

 protected:
  ~AssemblyOutcomeHost() = default;
};

// What a tool does with a file of its list, the post's file in the downloads folder being `recorded`
// (FindPostFile).
enum class PresentFile {
  Fetch,     // kept for repair (as written, or the post unsure of the file there), a file there that a
             // record knows (another post's, or kept), the post's own record lost its file (gone, or
             // changed since), some of the post's own part files left, or none there: fetch what it lacks
  Confirm,   // not recorded, every part is on disk: make it, and take it as made only if it is the very file
             // there
  PassOver,  // made (and as written, or repaired since), or a file no record knows under the list's name
             // and none of the post's parts left: left as it is, with kPresentNote
};
// A post the suite has a record of in this folder is known by it, whatever name its list shows: kept or
// unsure → Fetch; made or repaired since → PassOver, and what is left of its parts goes (the tool's to
// delete). A post without one goes by its list's name: there: a file of that name is in the downloads
// folder, passed over only when no record knows it, the post's own record did not lose its file there (the
// post's file went elsewhere, or the user changed it), and none of the post's own part files is left
// (partsThere: some are; a post the suite kept is not done until its file is made, however its record was
// lost); madeFromParts: every part is on disk and the tool would join them. A run may end after making a
// file and before recording it, leaving every part: only those parts can tell its file there.
PresentFile WhenPresent(const PostFile& recorded, bool there, bool madeFromParts, bool partsThere);
// The debug log's words when what is left of a recorded file's parts goes (made, or changed since it was
// kept: they will never be joined into it); "" while they stay.
std::string LeftoverPartsGo(const PostFile& recorded);
inline constexpr const char* kPresentNote = "File present in Downloads folder.";
// The debug log's words for it, before the file's name.
inline constexpr const char* kPresentLog = "File present in Downloads folder: ";

// What a tool does for a file of its list that WhenPresent passes over, each tool supplying its steps.
class PassOverHost {
 public:
  // Writes the text to the debug log only.
  virtual void Log(const std::string& text) = 0;
  // As AssemblyOutcomeHost::ShowRow.
  virtual void ShowRow(const std::string& placed, const std::string& mark, const std::string& note) = 0;
  // Stores the row as made and, unless `placed` is "", under that name.
  virtual void StoreMade(const std::string& placed) = 0;
  // Counts the file as one in the downloads folder already.
  virtual void CountThere() = 0;

 protected:
  ~PassOverHost() = default;
};
// A file its record knows as made (or repaired since) is the row's, whatever the list names it: its row
// shows and stores it as a made file's row does, under the name it has in the downloads folder, which the
// row takes only where what was left of its parts went (partsGone: nothing then finds them by the row's
// old name). Any other file is one under the list's name, left as it is.
void PassOver(const PostFile& recorded, const std::string& name, bool partsGone, PassOverHost& host);

// Hands the statements to a writer and waits, suspended, until it is done with them; then true when
// `stored`, a query, finds a row (a write that failed calls back too, so only what is stored tells). False
// at once where the calling thread cannot wait (outside a cooperative thread, in a nested event loop).
bool WriteAndConfirm(std::vector<Code::SqlStatement> sql, fw::Database& db, const Code::SqlStatement& stored);
// Hands the statements to a writer and, where the calling thread can wait, waits until it is done with
// them.
void WriteAndWait(std::vector<Code::SqlStatement> sql);

// The debug line of an assembly that is about to start: every part found, or the parts that came while
// the server lacks the others (lacking: their numbers).
std::string AssemblyStartText(const std::string& name, const std::vector<int64_t>& lacking);

// result: what the assembler (made to name later, see Assembler::NamesLater) finished; the file is recorded
// under postKey in db's PostFiles and then named. name: the file's name in the list (its part files' stem,
// its claim); parts: all its part numbers.
FileEnd TakeOutcome(AssemblyResult& result, Assembler& assembler, const std::string& name,
                    const std::vector<int64_t>& parts, const std::string& postKey, fw::Database& db,
                    AssemblyOutcomeHost& host);

}  // namespace news
