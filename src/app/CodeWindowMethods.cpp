#include "app/CodeWindowMethods.h"

#include <map>

#include "framework/Text.h"

namespace Code {

namespace {
std::map<std::string, std::any>& Registry() {
  static std::map<std::string, std::any> registry;
  return registry;
}
}  // namespace

void RegisterWindowMethodAny(const std::string& name, std::any method) {
  Registry()[fw::Lowercase(name)] = std::move(method);
}

void UnregisterWindowMethod(const std::string& name) { Registry().erase(fw::Lowercase(name)); }

const std::any* FindWindowMethodAny(const std::string& name) {
  auto it = Registry().find(fw::Lowercase(name));
  return it == Registry().end() ? nullptr : &it->second;
}

}  // namespace Code
