#pragma once
// Turns the part files of one post into the finished file: the parts are joined in part order by the
// encoding the first telling part shows (yEnc straight into the decoder, UU and Base64 through the
// joined text the decoder streams read), decoded into a temporary output, checked (yEnc checksums and
// size), and only then given the file's name in the downloads folder. Nothing is deleted here: the
// caller removes the part files once the outcome is Finished.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "news/ArticleSession.h"
#include "toolkit/CodeYenc.h"

namespace news {

struct AssemblyResult {
  ArticleOutcome outcome = ArticleOutcome::Corrupt;
  std::string encoding;          // "yEnc", "UU", "Base64" or ""
  std::filesystem::path output;  // the finished file (Finished only)
  int64_t bytes = 0;             // decoded bytes
  std::string problem;           // why the file was not made, for the status line
};

class Assembler final {
 public:
  // assembledName: the joined text in the parts folder; tempOutputName: the decoder's output in the
  // downloads folder until the checks pass.
  Assembler(std::filesystem::path partsFolder, std::filesystem::path downloadsFolder,
            std::string assembledName, std::string tempOutputName);
  ~Assembler();
  Assembler(const Assembler&) = delete;
  Assembler& operator=(const Assembler&) = delete;

  // Adds the next part's text (parts 1, 2, ... in order). False when a file could not be written.
  bool AddPart(const std::string& text);
  // For a text that tells its encoding nowhere: decode it as this one (before the first AddPart).
  void AssumeEncoding(const std::string& encoding);
  const std::string& Encoding() const { return encoding_; }
  // Bytes handed to a decoder so far: the scale of the decode progress.
  int64_t JoinedBytes() const { return joined_; }
  std::filesystem::path TempOutput() const { return downloads_ / tempOutput_; }

  // Decodes what was joined, checks it and names the file `fileName` in the downloads folder (a free
  // name when a different file holds it). betweenBlocks runs between blocks of work (a thread yields).
  AssemblyResult Finish(const std::string& fileName, const std::function<void()>& betweenBlocks);

  // Removes the joined text and a temporary output left by a failure.
  void RemoveWorkFiles();

  // May be called from another thread while Finish runs: Finish gives up at its next block and fails.
  void RequestStop() { stop_ = true; }

 private:
  bool OpenOutput();
  bool WriteOut(const char* data, size_t n);
  bool FeedYenc(const char* data, size_t n);
  bool AppendJoined(const std::string& text);
  AssemblyResult Fail(AssemblyResult r, std::string problem);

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
  std::atomic<bool> stop_{false};
};

// The outcome's word for logs and tests.
const char* OutcomeName(ArticleOutcome outcome);

}  // namespace news
