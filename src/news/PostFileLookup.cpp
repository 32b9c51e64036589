/*
 * Runs a FindPostFile-style lookup on a thread the window owns and hands its answer back to the
 * window's event loop. Start drops any earlier lookup through Stop, marks the lookup running and
 * starts the thread. The thread runs the lookup, stores the answer with its file id and post key,
 * clears the running flag, then arms a zero-period single-shot timer. The timer's action runs
 * `answered` only if an answer is still waiting.
 */
#include "news/PostFileLookup.h"

#include "framework/Timer.h"

namespace news {

std::string CheckingText(const std::string& name) { return "Checking " + name + "..."; }

class PostFileLookup::Thread final : public fw::Thread {
 public:
  Thread(fw::Window* owner, PostFileLookup& lookup, int64_t id, std::string key,
         std::function<PostFile()> find)
      : fw::Thread(owner), lookup_(lookup), id_(id), key_(std::move(key)), find_(std::move(find)) {}

 protected:
  void Run() override {
    PostFile found = find_();
    // The id and key go with the result so the taker can check with Answer::For that it is still
    // for the file and post at hand.
    lookup_.answer_ = Answer{id_, key_, std::move(found)};
    lookup_.running_ = false;
    // The loop goes on from the event loop, not from this thread's stack.
    lookup_.handBack_->SetMode(fw::Timer::ModeSingle);
  }

 private:
  PostFileLookup& lookup_;
  int64_t id_;
  std::string key_;
  std::function<PostFile()> find_;
};

PostFileLookup::PostFileLookup(fw::Window* owner, std::function<void()> answered)
    : owner_(owner), answered_(std::move(answered)) {
  handBack_ = std::make_unique<fw::Timer>(owner, 0, fw::Timer::ModeOff);
  handBack_->Action = [this] {
    // Stop may have dropped the answer, or it may already have been taken, between arming the
    // timer and its firing; then nothing is called.
    if (answer_ && answered_) answered_();
  };
}

// Ending the thread here comes before answer_ and handBack_ are destroyed, since answer_ is
// declared after thread_ and would otherwise go first.
PostFileLookup::~PostFileLookup() { thread_.Reset(); }

void PostFileLookup::Start(int64_t id, std::string key, std::function<PostFile()> lookup) {
  // Stopping first turns off a pending hand-back and drops an old answer, so neither can be taken
  // for this lookup.
  Stop();
  running_ = true;
  thread_.Start(owner_, *this, id, std::move(key), std::move(lookup));
}

void PostFileLookup::Stop() {
  handBack_->SetMode(fw::Timer::ModeOff);
  running_ = false;
  answer_.reset();
  thread_.Reset();
}

}  // namespace news
