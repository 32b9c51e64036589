#include "framework/CriticalSection.h"

#include "framework/Application.h"
#include "framework/Thread.h"

namespace fw {

namespace {
// Identity of the code running now: the cooperative thread, or the GUI stack.
const void* Self() {
  static const int gui = 0;
  const Thread* t = Thread::Current();
  return t ? static_cast<const void*>(t) : static_cast<const void*>(&gui);
}
}  // namespace

bool CriticalSection::TryEnter() {
  if (count_ > 0 && owner_ != Self()) return false;
  owner_ = Self();
  ++count_;
  return true;
}

void CriticalSection::Enter() {
  while (!TryEnter()) {
    if (!Thread::YieldCurrent()) ProcessEventsUntil([this] { return count_ == 0; }, 100);
  }
}

void CriticalSection::Leave() {
  if (count_ == 0 || owner_ != Self()) return;
  if (--count_ == 0) owner_ = nullptr;
}

}  // namespace fw
