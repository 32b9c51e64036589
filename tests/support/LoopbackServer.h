#pragma once
// A scriptable TCP server on 127.0.0.1 for socket and HTTP client tests. A session function runs on the
// server's own std::thread with blocking POSIX sockets for each accepted connection, one after another,
// so the client under test can sit in the Qt event loop meanwhile. The test steers a session through
// Release(): the session's WaitRelease() returns once per Release, never on a timer.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace fw_test {

class LoopbackServer final {
 public:
  class Connection final {
   public:
    explicit Connection(int fd, LoopbackServer* server) : fd_(fd), server_(server) {}
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Sends all bytes; false when the client has gone or the server stops.
    bool Send(const std::string& bytes);
    // Reads until the bytes received end with terminator (or contain it); returns them, or "" when
    // the client closed or the server stops first.
    std::string ReadUntil(const std::string& terminator);
    // Waits for the test's next Release(); false when the server stops.
    bool WaitRelease() { return server_->WaitRelease(); }
    // Closes the connection now (the client sees a remote close).
    void Close();
    bool IsOpen() const { return fd_ >= 0; }

   private:
    int fd_;
    LoopbackServer* server_;
    std::string pending_;
  };

  using Session = std::function<void(Connection&)>;

  explicit LoopbackServer(Session session);
  ~LoopbackServer();  // stops the session in progress and joins the thread
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int Port() const { return port_; }
  // Lets a session's WaitRelease() return (counted: two releases let two waits through).
  void Release();
  // Connections whose session has finished.
  int SessionsDone() const;

 private:
  bool WaitRelease();
  bool Stopping() const;
  void Serve();

  Session session_;
  int listenFd_ = -1;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  int releases_ = 0;
  int sessionsDone_ = 0;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace fw_test
