#include "support/TestApp.h"

#include <dlfcn.h>
#include <netdb.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "framework/Application.h"
#include "framework/Clock.h"
#include "framework/FolderItem.h"
#include "framework/Thread.h"

// Tests and benchmarks reach only this machine: a host name is looked up only when it names the loopback
// (from the hosts file); any other lookup fails at once, so nothing resolves elsewhere and no lookup is
// left running when a program ends. This takes the C library's place for the whole test program.
extern "C" int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints,
                           struct addrinfo** res) {
  using Lookup = int (*)(const char*, const char*, const struct addrinfo*, struct addrinfo**);
  static const auto real = reinterpret_cast<Lookup>(dlsym(RTLD_NEXT, "getaddrinfo"));
  const std::string_view name = node ? node : "";
  const bool loopback = name.empty() || name == "localhost" || name == "127.0.0.1" || name == "::1" ||
                        name == "localhost.localdomain";
  if (loopback && real) return real(node, service, hints, res);
  std::fprintf(stderr, "test support: refused a lookup of %s: tests reach only 127.0.0.1\n", node);
  *res = nullptr;
  return EAI_NONAME;
}

namespace fw_test {

fw::Application& EnsureApp() {
  static fw::Application* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (!getenv("XDG_RUNTIME_DIR")) {
      static std::string dir = "/tmp/drovana-test-runtime-" + std::to_string(getuid());
      mkdir(dir.c_str(), 0700);
      chmod(dir.c_str(), 0700);
      setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    }
    static int argc = 1;
    static char name[] = "drovana-test";
    static char* argv[] = {name, nullptr};
    return new fw::Application(argc, argv);
  }();
  return *app;
}

bool RunUntil(const std::function<bool()>& done, int timeoutMs) {
  EnsureApp();
  return fw::ProcessEventsUntil(done, timeoutMs);
}

bool RunUntilIdle(int timeoutMs) {
  return RunUntil([] { return fw::LiveThreadCount() == 0; }, timeoutMs);
}

TempFolder::TempFolder(bool makeApplicationFolder) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "drovana-XXXXXX").string();
  char* p = mkdtemp(tmpl.data());
  path_ = p ? p : "";
  if (makeApplicationFolder && !path_.empty()) fw::FolderItem::SetApplicationFolder(path_);
}

TempFolder::~TempFolder() {
  std::error_code ec;
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

ManualTime::ManualTime() : clock_(std::make_shared<fw::ManualClock>()) {
  EnsureApp();
  fw::SetClock(clock_);
}

ManualTime::~ManualTime() { fw::SetClock(nullptr); }

void ManualTime::Advance(int64_t ms) {
  clock_->Advance(ms);
  RunUntil([] { return !fw::AnyThreadReady(); }, 10000);
}

MessageBoxRecorder::MessageBoxRecorder(fw::MsgButton answer) : answer_(answer) {
  fw::SetMessageBoxResponder([this](const fw::MessageBoxRequest& r) {
    shown_.push_back(r);
    if (onShow_) onShow_(r);
    return answer_;
  });
}

MessageBoxRecorder::~MessageBoxRecorder() { fw::SetMessageBoxResponder(nullptr); }

std::vector<std::string> MessageBoxRecorder::Texts() const {
  std::vector<std::string> t;
  for (const auto& r : shown_) t.push_back(r.text);
  return t;
}

}  // namespace fw_test
