#pragma once
// The two window helpers of `Code`; they reach the windows through Code::Hooks().
#include <string>

namespace Code {

inline constexpr const char* kFennickBusyMessage = "Please wait until Fennick is done with what it is doing.";
inline constexpr const char* kOrvexBusyMessage = "Please wait until Orvex is done with what it is doing.";

// Fills and shows the one NNTP-error window.
void OpenErrorWindow(const std::string& title, const std::string& description, const std::string& errorText);
// Shows the Groups window unless a browser is busy, which is said instead.
void OpenSetupGroups();

}  // namespace Code
