#pragma once
// Test support: settings handed to tests through the environment (the INN ports of the end-to-end run).
#include <string>

namespace fw_test {

// The variable as a port number, 0 when unset.
int EnvPort(const char* name);
std::string Env(const char* name, const char* fallback);

}  // namespace fw_test
