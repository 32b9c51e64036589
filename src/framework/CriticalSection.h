#pragma once
// A critical section between cooperative threads and the GUI stack. It is re-entrant for its holder; a
// waiter on a thread yields until it is free, a waiter on the GUI stack processes events meanwhile.
namespace fw {

class CriticalSection final {
 public:
  CriticalSection() = default;
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  void Enter();
  bool TryEnter();
  void Leave();
  bool IsHeld() const { return count_ > 0; }

 private:
  const void* owner_ = nullptr;
  int count_ = 0;
};

}  // namespace fw
