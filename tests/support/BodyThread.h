#pragma once
// A cooperative thread whose body is a lambda, for tests that need a second thread of their own.
#include <functional>
#include <utility>

#include "framework/Thread.h"

namespace fw_test {

class BodyThread final : public fw::Thread {
 public:
  explicit BodyThread(std::function<void()> body, fw::Window* owner = nullptr)
      : fw::Thread(owner), body_(std::move(body)) {}

 protected:
  void Run() override { body_(); }

 private:
  std::function<void()> body_;
};

}  // namespace fw_test
