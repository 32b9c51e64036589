#pragma once
// Turns the part files of one post into the finished file: the parts are joined in part order by the
// encoding the first telling part shows (yEnc straight into the decoder, UU and Base64 through the
// joined text the decoder streams read), decoded into a temporary output, checked (yEnc checksums and
// size), and only then given the file's name in the downloads folder. The output is the user's file,
// made 0666 less the umask as cp makes one; the joined text is the suite's own (0600). Nothing is
// deleted here: the caller removes the part files once the outcome is Finished, and the ones named in
// fetchAgain otherwise.
// Where PAR2 can mend a file (RAR sets, NZB downloads), a yEnc file that failed its checks or lacks parts
// may be kept at its full length instead: each part at its "=ypart" offset, a missing part a hole of
// zeros, so that PAR2 finds every good block.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "news/ArticleSession.h"
#include "news/PostFile.h"
#include "toolkit/CodeYenc.h"

namespace news {

// Finished: the file is whole. Corrupt: damage was seen (a part's own check, the whole file's check, UU
// lines, or nothing decodable). Missing: parts are lacking and nothing present is damaged.
struct AssemblyResult {
  ArticleOutcome outcome = ArticleOutcome::Corrupt;
  std::string encoding;          // "yEnc", "UU", "Base64" or ""
  std::filesystem::path output;  // the finished file, or the file kept for repair
  int64_t bytes = 0;             // decoded bytes
  std::string problem;           // why the file is not whole, for the status line
  bool keptForRepair = false;    // output holds the damaged or incomplete file at its full length
  bool keptBefore = false;       // kept again: the file an earlier run kept stays as it was
  bool replacesKept = false;     // made whole in the place of the kept file under output's name
  // Made beside the kept file of this name, which another file took the place of before the new one could:
  // the file there is not the kept one, whatever its size and time.
  std::string keptTakenOver;
  // Kept and written now, or made whole from yEnc: the checksum of its bytes as they were written (see
  // KeptCrc.h); "" where nothing took it (UU, Base64).
  std::string checksum;
  // The crc32 the post's yEnc trailers give for its whole file, when one did.
  std::optional<uint32_t> postedCrc;
  // Set while the output has yet to take its name (see Assembler::NamesLater): the file that will take it.
  std::filesystem::path unnamed;
  // Part numbers whose part files must not be used again (damaged, or all of them when only the whole
  // file's check failed): the next run fetches them anew.
  std::vector<int64_t> fetchAgain;
};

// The mark ("Damaged" or "Incomplete") and the note a tool's list shows for a file kept for repair.
std::string KeptMark(const AssemblyResult& result);
std::string KeptNote(const AssemblyResult& result);
// Whether a row's stored mark is one a kept file's row shows. Display only: the suite's record tells a kept
// file (see PostFile.h).
bool IsKeptMark(const std::string& mark);
// The note of a file that lacks parts and was not made (see Assembler::Lacks).
std::string LackingNote(const AssemblyResult& result);
// A row whose file name cannot be made in the downloads folder (too long, or characters no name may
// hold): nothing is fetched for it, and the run counts it failed.
inline constexpr const char* kUnusableName = "The file name cannot be used in the downloads folder.";

// A kept file may be at most this much larger than twice the bytes that arrived, so that a hostile
// "size=" cannot make a huge file of zeros.
inline constexpr int64_t kRepairSlack = 64 * 1024;

// Writes the decoded parts, which follow one another in `stream` in input order, each at its place in a
// new file of the user's (0666 less the umask) of fileSize bytes at `placed` (a part without "=ypart"
// follows the one before, which takes its YencPart::Length()); what no part covers stays zero, and a later
// part goes over an earlier one. False when a file could not be read or written. With `crc`, the crc32 of
// the file made: `partCrcs` (YencDecoder::PartCrcs) for each part whose bytes all show, and for the bytes
// of any other part as they are written, never by reading the file again.
bool PlaceParts(int streamFd, const std::filesystem::path& placed, const std::vector<Code::YencPart>& parts,
                int64_t fileSize, const std::function<bool()>& betweenBlocks,
                const std::vector<uint32_t>& partCrcs = {}, uint32_t* crc = nullptr);
// Whether the parts' places follow one another in input order, apart, each taking all its decoded bytes:
// then the stream becomes the placed file in place (PlacePartsInPlace).
bool PlacesInOrder(const std::vector<Code::YencPart>& parts, int64_t fileSize);
// As PlaceParts, in the stream's own file (open for reading and writing): each part moved to its place,
// from the last, and the file grown to fileSize; only the bytes after the first gap move. For parts that
// PlacesInOrder, with the decoder's crc32 of every part. False when not so, or the file could not be
// read or written (its bytes are then of no use).
bool PlacePartsInPlace(int fd, const std::vector<Code::YencPart>& parts, int64_t fileSize,
                       const std::function<bool()>& betweenBlocks, const std::vector<uint32_t>& partCrcs,
                       uint32_t* crc);

class Assembler final {
 public:
  // assembledName: the joined text in the parts folder; tempOutputName: the decoder's output in the
  // downloads folder until the checks pass.
  Assembler(std::filesystem::path partsFolder, std::filesystem::path downloadsFolder,
            std::string assembledName, std::string tempOutputName);
  ~Assembler();
  Assembler(const Assembler&) = delete;
  Assembler& operator=(const Assembler&) = delete;

  // Adds the next part's text (parts in ascending order), numbered partNo (by default its place in the
  // order of calls, from 1). False when a file could not be written.
  bool AddPart(const std::string& text, int64_t partNo = -1);
  // A yEnc file that fails its checks or lacks parts is kept at its full length for repair.
  void KeepForRepair() { keepForRepair_ = true; }
  // The suite's record knows the file `keptName` in the downloads folder as the one it kept for repair for
  // this post, as written (see PostFile.h): it is taken for the kept one when it has the post's size, however
  // many runs its parts took. `keptHere` are the files there that any record knows as kept (another
  // server's, a fuller NZB's or a repost's record of the same post misses it by its key), taken only under
  // the name the file is made under, and only when the file there has the post's size, some part's bytes
  // as this post has them (another post of the name and length has none), and every part's bytes that this
  // run did not fetch (`refetched`), or zeros where the kept file had a hole. A whole file made now then
  // takes its place under its name, and one kept again is dropped so the kept one stays as it is. Any other
  // file of that name is left alone and the new one placed under the name Finish is given.
  // Each is taken only while it is the very file the lookup found (its device, inode, size and time), up to
  // the moment the new file takes its place: `keptFound` for keptName (FindPostFile's PostFile::found),
  // the files there now for the others and for keptName without one. A file renamed or written over it
  // meanwhile is the user's: the new file goes beside it.
  void ReplacesKept(std::string keptName, std::vector<std::string> keptHere, std::vector<int64_t> refetched,
                    std::optional<FileIdentity> keptFound = std::nullopt);
  // Finish chooses the file's name but leaves it to Name, so that the caller can record the file there
  // first: the result's output is then the path it will have, and `unnamed` the file that takes it.
  void NamesLater() { namesLater_ = true; }
  // The parts the file lacks: the server has none of them (missing), or the post never had them all
  // (postIncomplete). Only a yEnc file whose parts say where they go is then made or kept, at its full
  // length; UU and Base64 parts, or yEnc ones without "=ypart", cannot keep their places without the lacking
  // ones, so such a file is not made at all: Missing, not kept, its parts left for a later run. yEnc parts
  // whose lengths fill the size the post gives lack nothing, whatever is said here.
  void Lacks(std::vector<int64_t> missing, bool postIncomplete = false) {
    lacking_ = std::move(missing);
    postIncomplete_ = postIncomplete;
  }
  // The file of the name in the downloads folder may be this post's, made by a run that ended before it
  // was recorded: it is taken as made when the parts decode to its very bytes. Otherwise it is another
  // file, left as it is, and the post's own file goes beside it, as its parts say the post is not done.
  void ConfirmsExisting() { confirmsExisting_ = true; }
  // For a text that tells its encoding nowhere: decode it as this one (before the first AddPart).
  void AssumeEncoding(const std::string& encoding);
  const std::string& Encoding() const { return encoding_; }
  // Bytes handed to a decoder so far: the scale of the decode progress.
  int64_t JoinedBytes() const { return joined_; }
  std::filesystem::path TempOutput() const { return downloads_ / tempOutput_; }

  // Decodes what was joined, checks it and names the file `fileName` in the downloads folder (a free
  // name when a different file holds it). betweenBlocks runs between blocks of work (a thread yields).
  AssemblyResult Finish(const std::string& fileName, const std::function<void()>& betweenBlocks);

  // Gives a result Finish left unnamed its output's name; the output changes only when another file took
  // that name meanwhile. A result that cannot be named fails.
  void Name(AssemblyResult& result);

  // Removes the joined text and a temporary output left by a failure.
  void RemoveWorkFiles();
  // Removes the temporary outputs of that name that a run ended meanwhile (a kill, a crash) left in the
  // downloads folder, links included, never followed.
  static void RemoveLeftOutput(const std::filesystem::path& downloads, const std::string& tempOutput);
  // The names the output is written under in the downloads folder: tempOutput itself and the copy its
  // parts are placed into.
  static std::vector<std::string> OutputNames(const std::string& tempOutput);

  // May be called from another thread while Finish runs: Finish gives up at its next block and fails.
  void RequestStop() { stop_ = true; }

 private:
  bool OpenOutput();
  bool WriteOut(const char* data, size_t n);
  bool FeedYenc(const char* data, size_t n);
  bool FeedYencPart(const char* data, size_t n, int64_t partNo);
  bool AppendJoined(const std::string& text, int64_t partNo);
  AssemblyResult Fail(AssemblyResult r, std::string problem);
  AssemblyResult FailData(AssemblyResult r, std::string problem);
  void ChooseYencRefetch(AssemblyResult& r) const;
  bool KeepYencForRepair(const std::function<void()>& betweenBlocks);
  bool SameSize(const std::filesystem::path& kept) const;
  bool AsFound(const std::string& name) const;
  bool IsKeptFile(const std::filesystem::path& kept) const;
  bool YencPlaceable() const;
  bool YencShort() const;
  std::string LackingProblem() const;

  std::filesystem::path parts_;
  std::filesystem::path downloads_;
  std::string assembled_;
  std::string tempOutput_;
  std::string encoding_;
  int out_ = -1;
  int joinedFd_ = -1;
  int64_t joined_ = 0;
  Code::YencDecoder yenc_;
  Code::YencResult yencResult_;
  std::string scratch_;
  bool failed_ = false;
  bool keepForRepair_ = false;
  std::string keptName_;  // set by ReplacesKept
  std::vector<std::string> keptHere_;
  std::map<std::string, FileIdentity> found_;  // each kept file as the lookup found it, by name
  uint32_t keptCrc_ = 0;                       // of the file kept for repair, as placed
  bool namesLater_ = false;
  std::string outputName_;  // the name Finish was given, made safe
  bool replacing_ = false;  // the output takes the kept file's place
  std::vector<int64_t> refetched_;
  std::vector<int64_t> lacking_;
  bool postIncomplete_ = false;
  bool confirmsExisting_ = false;
  std::vector<int64_t> partNos_;                          // every part added, in order
  std::vector<int64_t> yencOwner_;                        // the part number each decoder part came from
  std::vector<int64_t> silentParts_;                      // yEnc parts that gave the decoder no part
  std::vector<std::pair<int64_t, int64_t>> joinedParts_;  // part number and bytes of the joined text
  std::atomic<bool> stop_{false};
};

// The outcome's word for logs and tests.
const char* OutcomeName(ArticleOutcome outcome);

}  // namespace news
