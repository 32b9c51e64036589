/*
 * Reads test settings from environment variables, giving 0 or the caller's fallback when a
 * variable is unset.
 */
#include "support/Environment.h"

#include <cstdlib>

namespace fw_test {

int EnvPort(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::atoi(v) : 0;
}

std::string Env(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v ? v : fallback;
}

}  // namespace fw_test
