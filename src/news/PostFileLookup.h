#pragma once
// A post's file looked up (FindPostFile) where the lookup may read a kept file again (LookupReads): a
// 1 GiB file takes seconds. It runs on a thread the window owns, whose worker reads the bytes while the
// window stays live; the tool's file loop waits meanwhile, and takes the answer when it comes back to the
// file. Stopping or closing the window ends the lookup and its reading.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "framework/Thread.h"
#include "news/PostFile.h"

namespace fw {
class Timer;
class Window;
}  // namespace fw

namespace news {

// What a window's status line says while a kept file is read again.
std::string CheckingText(const std::string& name);

class PostFileLookup final {
 public:
  // `answered` runs on the window's event loop, never on the lookup's thread, once the answer is in.
  PostFileLookup(fw::Window* owner, std::function<void()> answered);
  ~PostFileLookup();
  PostFileLookup(const PostFileLookup&) = delete;
  PostFileLookup& operator=(const PostFileLookup&) = delete;

  struct Answer {
    int64_t id = 0;  // the tool's file
    std::string key;
    PostFile found;
    bool For(int64_t file, const std::string& post) const { return id == file && key == post; }
  };

  // Looks up the file `id` of the post `key`; a lookup under way, or an answer not taken, is dropped.
  void Start(int64_t id, std::string key, std::function<PostFile()> lookup);
  bool Running() const { return running_; }
  // Whether an answer waits to be taken.
  bool Answered() const { return answer_.has_value(); }
  // The answer, once.
  std::optional<Answer> Take() { return std::exchange(answer_, std::nullopt); }
  // Ends a lookup under way (its thread unwinds and its worker stops reading) and drops an answer.
  void Stop();

 private:
  class Thread;
  fw::Window* owner_;
  std::function<void()> answered_;
  std::unique_ptr<fw::Timer> handBack_;
  fw::OwnedThread<Thread> thread_;
  bool running_ = false;
  std::optional<Answer> answer_;
};

}  // namespace news
