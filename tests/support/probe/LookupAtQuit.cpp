// A second process for the quit tests: a program shaped like the suite's main that quits while a web
// request or a news connection still looks up its host. It prints "lookup started" when the lookup starts.
//   lookup_at_quit FOLDER scoped|kept DELAY_MS ASKER [TIMEOUT_MS]
// FOLDER is the application folder. "scoped" ends the application object before main returns, as the
// suite does; "kept" leaves it standing, as the test programs do. Every host lookup of this process
// takes DELAY_MS and then finds nothing, so no name ever leaves the machine. ASKER is what looks up:
//   web          a web request; with TIMEOUT_MS it gives up after that long, and the quit starts once it
//                has answered (prints "answered"), the lookup still running
//   news         a news connection, still looking up when the quit starts
//   news-closed  a news connection closed while it looks up (prints "closed"), then the quit
//   news-timeout a news connection that gives up TIMEOUT_MS after its lookup started, as a session's
//                watchdog does (prints "gave up"), then the quit
//   news-window  a news connection of a window that closes while it looks up: the last window closing
//                quits
#include <netdb.h>
#include <unistd.h>

#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include "framework/Application.h"
#include "framework/FolderItem.h"
#include "framework/HTTPSocket.h"
#include "framework/TCPSocket.h"
#include "framework/Window.h"

namespace {

const char* const kUrl = "http://lookup.test/message.txt";
const char* const kNewsHost = "news.lookup.test";
std::string g_asker;
int g_delayMs = 0;
int g_timeoutMs = 0;
std::atomic<bool> g_lookupStarted{false};

class NewsWindow final : public fw::Window {
 public:
  NewsWindow() : fw::Window("NewsWindow") {
    socket_.SetAddress(kNewsHost);
    socket_.SetPort(119);
  }
  void Event_Open() override { socket_.Connect(); }

 private:
  fw::TCPSocket socket_{this};
};

class LookupApp final : public fw::Application {
 public:
  using fw::Application::Application;
  void Event_Open() override {
    if (g_asker == "news-window") {
      auto* window = new NewsWindow();
      window->RunOpen();
      WhenLookupRuns([window] { window->Close(); });
      return;
    }
    if (g_asker != "web") {
      news_.SetAddress(kNewsHost);
      news_.SetPort(119);
      news_.Connect();
      if (g_asker == "news-closed") {
        WhenLookupRuns([this] {
          news_.Close();
          std::cout << "closed" << std::endl;
          Quit(0);
        });
      } else if (g_asker == "news-timeout") {
        // Timed from the lookup's start, so a slow start cannot end the wait before there is a lookup.
        WhenLookupRuns([this] {
          QTimer::singleShot(g_timeoutMs, [this] {
            news_.Close();
            std::cout << "gave up" << std::endl;
            Quit(0);
          });
        });
      } else {
        WhenLookupRuns([this] { Quit(0); });
      }
      return;
    }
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
    WhenLookupRuns([this] { Quit(0); });
  }

 private:
  // As when a user acts while the resolver has not answered.
  void WhenLookupRuns(std::function<void()> then) {
    QObject::connect(&poll_, &QTimer::timeout, [this, then] {
      if (!g_lookupStarted) return;
      poll_.stop();
      then();
    });
    poll_.start(1);
  }

  fw::HTTPSocket web_;
  fw::TCPSocket news_;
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
  if (argc != 5 && argc != 6) return 2;
  fw::FolderItem::SetApplicationFolder(argv[1]);
  const std::string shape = argv[2];
  g_delayMs = std::atoi(argv[3]);
  g_asker = argv[4];
  if (argc == 6) g_timeoutMs = std::atoi(argv[5]);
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
