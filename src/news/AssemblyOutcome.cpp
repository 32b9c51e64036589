#include "news/AssemblyOutcome.h"

#include <memory>

#include "framework/Database.h"
#include "framework/RecordSet.h"
#include "framework/Text.h"
#include "framework/Thread.h"
#include "framework/Worker.h"
#include "news/KeptCrc.h"
#include "news/PostFile.h"

namespace news {

PresentFile WhenPresent(const PostFile& recorded, bool there, bool madeFromParts, bool partsThere) {
  switch (recorded.state) {
    case PostFileState::Kept:
    case PostFileState::Unsure:
      return PresentFile::Fetch;
    case PostFileState::Made:
    case PostFileState::Changed:
      return PresentFile::PassOver;
    case PostFileState::None:
      break;
  }
  if (!there || recorded.listFileKnown || recorded.recordLost) return PresentFile::Fetch;
  if (madeFromParts) return PresentFile::Confirm;
  return partsThere ? PresentFile::Fetch : PresentFile::PassOver;
}

std::string LeftoverPartsGo(const PostFile& recorded) {
  if (recorded.state == PostFileState::Made)
    return recorded.name + " is made: deleting what is left of its part files.";
  if (recorded.state == PostFileState::Changed)
    return recorded.name + " changed since it was kept for repair: deleting its part files.";
  return {};
}

void PassOver(const PostFile& recorded, const std::string& name, bool partsGone, PassOverHost& host) {
  host.CountThere();
  const bool made = recorded.state == PostFileState::Made || recorded.state == PostFileState::Changed;
  if (!made || recorded.name.empty()) {
    host.Log(kPresentLog + name);
    host.ShowRow("", "", kPresentNote);
    return;
  }
  host.Log(kPresentLog + recorded.name);
  host.ShowRow(recorded.name, "Yes", kPresentNote);
  host.StoreMade(partsGone && recorded.name != name ? recorded.name : std::string());
}

namespace {

// Hands the statements to a writer and waits, suspended, until it is done with them: false where the
// calling thread cannot wait, the write then going on by itself.
bool WriteAndWaitFor(std::vector<Code::SqlStatement> sql) {
  fw::Thread* self = fw::Thread::Current();
  if (!self) {
    Code::SaveToDB(std::move(sql), Code::kNoCallBack);
    return false;
  }
  // Shared with the writer's call-back, which may come after this thread was killed.
  struct Wait {
    fw::Thread* waiter = nullptr;
    bool done = false;
  };
  auto wait = std::make_shared<Wait>();
  wait->waiter = self;
  Code::SaveToDB(std::move(sql), [wait] {
    wait->done = true;
    if (wait->waiter) wait->waiter->Resume();
  });
  struct Leave {
    Wait& wait;
    ~Leave() { wait.waiter = nullptr; }
  } leave{*wait};
  while (!wait->done)
    if (!self->Suspend()) return false;
  return true;
}

}  // namespace

bool WriteAndConfirm(std::vector<Code::SqlStatement> sql, fw::Database& db,
                     const Code::SqlStatement& stored) {
  if (!fw::Thread::Current()) return false;
  if (!WriteAndWaitFor(std::move(sql))) return false;
  const auto rs = db.Select(stored.sql, stored.params);
  return rs && !rs->Eof();
}

void WriteAndWait(std::vector<Code::SqlStatement> sql) { WriteAndWaitFor(std::move(sql)); }

std::string AssemblyStartText(const std::string& name, const std::vector<int64_t>& lacking) {
  if (lacking.empty()) return "Found all the parts for: " + name;
  std::string which;
  for (size_t i = 0; i < lacking.size() && i < 10; ++i) which += (i ? ", " : "") + std::to_string(lacking[i]);
  if (lacking.size() > 10) which += ", ...";
  return "Found the parts that came for: " + name + "; " +
         (lacking.size() == 1 ? "part " + which + " is" : "parts " + which + " are") +
         " missing on the server.";
}

FileEnd TakeOutcome(AssemblyResult& result, Assembler& assembler, const std::string& name,
                    const std::vector<int64_t>& parts, const std::string& postKey, fw::Database& db,
                    AssemblyOutcomeHost& host) {
  // What ends under a name in the downloads folder is recorded under its post before it takes the name,
  // so a run ended in between leaves a record whose file is not there yet, never a file without one.
  std::vector<Code::SqlStatement> forget;
  if (result.outcome == ArticleOutcome::Finished || result.keptForRepair) {
    const bool made = result.outcome == ArticleOutcome::Finished;
    const std::filesystem::path downloads = result.output.parent_path();
    const FolderKey folder = FolderOf(downloads);
    const std::filesystem::path written = result.unnamed.empty() ? result.output : result.unnamed;
    const std::optional<FileIdentity> place = IdentityOf(written);
    const std::optional<FileStamp> stamp = place ? std::optional<FileStamp>(place->stamp) : std::nullopt;
    // A file's bytes tell it later when its time or place no longer does (a copy without times, a touch, a
    // restore): the assembler took their checksum as it wrote them. Kept again, the file there is one a
    // record knows already, bytes and all; only where none took its bytes (a build before checksums) is it
    // read, once.
    std::string checksum = stamp ? result.checksum : std::string();
    if (!made && stamp && result.keptBefore)
      checksum = KeptChecksum(db, downloads, written.filename().string());
    if (!made && stamp && checksum.empty() && result.keptBefore)
      fw::RunInWorker([&] {
        if (const std::optional<uint32_t> crc = Crc32OfFile(written)) checksum = KeptChecksumOf(*crc);
      });
    // What vouches later for the file's bytes once they are no longer those kept.
    const std::string postedCrc = made ? std::string() : CrcText(result.postedCrc);
    // A kept file made whole in its place is made for every post whose record knew it: another server's, a
    // fuller NZB's, a repost's.
    std::vector<std::string> keys = {postKey};
    if (result.replacesKept)
      for (std::string& key : KeysKnowing(db, downloads, result.output.filename().string()))
        if (key != postKey) keys.push_back(std::move(key));
    auto record = [&] {
      if (!stamp || folder.empty()) return;
      std::vector<Code::SqlStatement> sql;
      for (const std::string& key : keys) {
        // Beside a file that took the kept one's place meanwhile, the new file is this post's alone.
        if (key != postKey && !result.replacesKept) continue;
        for (Code::SqlStatement& s : RecordPostFile(key, folder, result.output.filename().string(), made,
                                                    *stamp, checksum, postedCrc, place))
          sql.push_back(std::move(s));
      }
      WriteAndWait(std::move(sql));
    };
    {
      // Other lookups of the posts run while the writer has the record: its file is not there yet.
      const NamingPostFile naming(keys);
      // Kept again, the file there stays as it is, and the post knows it from now on whoever kept it.
      record();
      if (!result.unnamed.empty()) {
        const std::filesystem::path chosen = result.output;
        assembler.Name(result);
        // Another file took the chosen name meanwhile: the file is recorded where it went.
        if (!result.output.empty() && result.output != chosen) record();
      }
    }
    if (stamp && !result.output.empty())
      for (const std::string& key : keys)
        for (Code::SqlStatement& s :
             ForgetStaleRecords(db, key, downloads, key == postKey ? result.keptTakenOver : std::string()))
          forget.push_back(std::move(s));
  }
  const std::string placed = result.output.filename().string();
  if (result.outcome == ArticleOutcome::Finished) {
    host.Log(placed + " created. Encoding was " + result.encoding +
             ". Bytes = " + fw::Format(static_cast<double>(result.bytes), "###,###,###,###"));
    host.Count(FileEnd::Made);
    host.ShowRow(placed, "Yes", "File saved OK.");
    // The parts go only once the row says the file is made, and the row takes a new name only once they
    // are gone. A run that ends at any point leaves either every part under the row's name, from which
    // the next run makes the same file again and takes the one there for it, or a row marked done.
    if (host.StoreMade(std::move(forget))) {
      host.Log("Deleting part files...");
      host.RemoveParts(parts);
      if (placed != name) host.StoreName(placed);
    } else {
      host.Log(name + " is not stored as made yet: its parts stay in the parts folder.");
    }
    host.ReleaseFile();
    return FileEnd::Made;
  }
  // Nothing is marked done. Damaged parts go, so the next Start fetches them anew; the others stay.
  host.ReleaseFile();
  if (!result.fetchAgain.empty()) host.RemoveParts(result.fetchAgain);
  if (result.keptForRepair) {
    const FileEnd end = result.keptBefore ? FileEnd::KeptBefore : FileEnd::Kept;
    host.Count(end);
    host.Tell(placed + ": " + KeptNote(result));
    host.ShowRow(placed, KeptMark(result), KeptNote(result));
    host.StoreKept(KeptMark(result), std::move(forget));
    return end;
  }
  if (result.outcome == ArticleOutcome::Missing) {
    host.Count(FileEnd::Lacking);
    host.Tell(name + ": " + LackingNote(result));
    host.ShowRow("", "", LackingNote(result));
    return FileEnd::Lacking;
  }
  host.Count(FileEnd::Failed);
  host.Tell("Decoding failed: " + name + " (" + result.problem + "). " +
            (result.fetchAgain.empty() ? "Its parts stay in the parts folder."
                                       : "Its damaged parts will be fetched again."));
  host.ShowRow("", "", "Decoding failed: " + result.problem + ".");
  return FileEnd::Failed;
}

}  // namespace news
