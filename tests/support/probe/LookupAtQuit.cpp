// A second process for the quit tests: a program shaped like the suite's main that quits while a web
// request still looks up its host. It prints "lookup started" when the lookup starts.
//   lookup_at_quit FOLDER scoped|kept DELAY_MS [TIMEOUT_MS]
// FOLDER is the application folder. "scoped" ends the application object before main returns, as the
// suite does; "kept" leaves it standing, as the test programs do. Every host lookup of this process
// takes DELAY_MS and then finds nothing, so no name ever leaves the machine. With TIMEOUT_MS the request
// gives up after that long, and the quit starts once it has answered (prints "answered"), the lookup still
// running.
#include <netdb.h>
#include <unistd.h>

#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include "framework/Application.h"
#include "framework/FolderItem.h"
#include "framework/HTTPSocket.h"

namespace {

const char* const kUrl = "http://lookup.test/message.txt";
int g_delayMs = 0;
int g_timeoutMs = 0;
std::atomic<bool> g_lookupStarted{false};

class LookupApp final : public fw::Application {
 public:
  using fw::Application::Application;
  void Event_Open() override {
    if (g_timeoutMs > 0) {
      // The request gives up by itself while its lookup goes on; the quit starts once it has answered.
      web_.SetTimeout(g_timeoutMs);
      web_.PageReceived = [this](const std::string&, int, const fw::HTTPSocket::Headers&,
                                 const std::string&) {
        std::cout << "answered" << std::endl;
        Quit(0);
      };
      web_.Get(kUrl);
      return;
    }
    web_.Get(kUrl);
    // The quit starts once the lookup runs, as when a user quits while the resolver has not answered.
    QObject::connect(&poll_, &QTimer::timeout, [this] {
      if (!g_lookupStarted) return;
      poll_.stop();
      Quit(0);
    });
    poll_.start(1);
  }

 private:
  fw::HTTPSocket web_;
  QTimer poll_;
};

}  // namespace

// Takes the place of the C library's lookup for Qt's lookup threads.
extern "C" int getaddrinfo(const char*, const char*, const struct addrinfo*, struct addrinfo** res) {
  static const char kStarted[] = "lookup started\n";
  [[maybe_unused]] const ssize_t n = ::write(1, kStarted, sizeof kStarted - 1);
  g_lookupStarted = true;
  std::this_thread::sleep_for(std::chrono::milliseconds(g_delayMs));
  *res = nullptr;
  return EAI_NONAME;
}

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) return 2;
  fw::FolderItem::SetApplicationFolder(argv[1]);
  const std::string shape = argv[2];
  g_delayMs = std::atoi(argv[3]);
  if (argc == 5) g_timeoutMs = std::atoi(argv[4]);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int code = 0;
  if (shape == "kept") {
    code = (new LookupApp(argc, argv))->Exec();
  } else {
    LookupApp app(argc, argv);
    code = app.Exec();
  }
  return code;
}
