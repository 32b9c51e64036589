#pragma once
// Window methods reached by name: "Class.Method", compared without regard to letter case. The writer
// threads call their window back this way, and start-up reaches the windows of the tools (which sit in
// libraries built on this one) the same way. Each library registers its own methods at start-up.
#include <any>
#include <cstdint>
#include <functional>
#include <string>

#include "framework/Window.h"

namespace Code {

void RegisterWindowMethodAny(const std::string& name, std::any method);
void UnregisterWindowMethod(const std::string& name);
const std::any* FindWindowMethodAny(const std::string& name);

template <class Sig>
void RegisterWindowMethod(const std::string& name, std::function<Sig> method) {
  RegisterWindowMethodAny(name, std::move(method));
}

// Null when nothing is registered under the name with this signature.
template <class Sig>
const std::function<Sig>* FindWindowMethod(const std::string& name) {
  const std::any* a = FindWindowMethodAny(name);
  return a ? std::any_cast<std::function<Sig>>(a) : nullptr;
}

// Calls the method when one with this signature is registered; false when none matches.
template <class Sig, class... Args>
bool CallWindowMethod(const std::string& name, Args&&... args) {
  const std::function<Sig>* m = FindWindowMethod<Sig>(name);
  if (!m || !*m) return false;
  // A copy: the method may register or unregister names while it runs.
  std::function<Sig> call = *m;
  call(std::forward<Args>(args)...);
  return true;
}

// The call-back shapes the writers use: with the new row's ID, or without an argument.
using IDCallBack = std::function<void(int32_t)>;
using CallBack = std::function<void()>;

// A call-back on the window's single shared instance; a window the user closed meanwhile is opened again.
template <class W>
CallBack SharedWindowCallBack(void (W::*method)()) {
  return [method] { (fw::Single<W>::Get().*method)(); };
}

// For a method that adds the new row to the window's list: when the call-back has to open the window
// again, the window's opening already lists the committed row, so the method must not add it twice.
template <class W>
IDCallBack ListedRowCallBack(void (W::*method)(int32_t)) {
  return [method](int32_t id) {
    const bool wasOpen = fw::Single<W>::IsOpen();
    W& w = fw::Single<W>::Get();
    if (wasOpen) (w.*method)(id);
  };
}

}  // namespace Code
