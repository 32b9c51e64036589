#pragma once
// A TCP client socket in the original framework's manner: asynchronous Connect, events as callbacks on
// the GUI thread, and a receive buffer of its own so Lookahead (peek at everything), ReadAll and data
// left after a close all work. Bytes are bytes: the data path never goes through text types.
//
// Error codes passed to Error and kept in LastErrorCode:
//   100  any other failure
//   102  connection lost: the remote side closed, a network error, connection refused, timed out
//   103  host not found
//   105  address in use
//   106  invalid state or unsupported operation
//   107  bad port (outside 1..65535)
//   108  out of memory or resources
#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "framework/Owned.h"

namespace fw {

class Window;

class TCPSocket final : public Owned {
 public:
  enum ErrorCode {
    kOtherError = 100,
    kConnectionLost = 102,
    kHostNotFound = 103,
    kAddressInUse = 105,
    kInvalidState = 106,
    kBadPort = 107,
    kOutOfResources = 108,
  };

  // owner: a window that closes this socket (without events) before it is destroyed; may be null.
  explicit TCPSocket(Window* owner = nullptr);
  ~TCPSocket() override;
  TCPSocket(const TCPSocket&) = delete;
  TCPSocket& operator=(const TCPSocket&) = delete;
  TCPSocket(TCPSocket&&) = delete;
  TCPSocket& operator=(TCPSocket&&) = delete;

  const std::string& Address() const { return address_; }
  void SetAddress(const std::string& address) { address_ = address; }
  int Port() const { return port_; }
  void SetPort(int port) { port_ = port; }

  // Starts connecting to Address:Port; Connected or Error follows. A connected socket is closed and its
  // buffer cleared first, so one object can be reconnected.
  void Connect();
  // Closes without raising Error; data already received stays readable.
  void Close();
  bool IsConnected() const;
  int LastErrorCode() const { return lastError_; }

  // Queues bytes for sending (ignored when not connected).
  void Write(const std::string& bytes);
  // Hands queued bytes to the system now instead of at the event loop's next turn (never blocks), for a
  // command that must leave before a long stretch of work on the GUI thread.
  void Flush();
  // Closes after the queued bytes have gone out (a sign-off's QUIT), without raising Error. A reply the
  // server sends meanwhile still arrives through DataAvailable.
  void Disconnect();

  // Reading. The socket keeps one receive buffer and a read position: reading moves the position, and the
  // consumed front is dropped only now and then, so taking many small pieces costs no more than the
  // bytes themselves.
  //
  // Views (std::string_view) returned by Unread, TakeLine and Take point into that buffer without a copy.
  // They stay valid until control goes back to the event loop (where new data is appended) or until
  // Lookahead, ReadAll, Connect or destruction; copy what must live longer.

  // Everything received and not yet read, without consuming it and without a copy.
  std::string_view Unread() const { return std::string_view(buffer_).substr(readPos_); }
  size_t BytesAvailable() const { return buffer_.size() - readPos_; }

  // Takes one whole line: true and line set to its text without the ending (LF, or CR LF), or false and
  // nothing consumed while the next line has not fully arrived.
  bool TakeLine(std::string_view& line);
  // Takes up to n bytes (fewer when fewer are there) and returns them as a view.
  std::string_view Take(size_t n);
  // Consumes up to n bytes without looking at them.
  void Skip(size_t n) { readPos_ += std::min(n, BytesAvailable()); }

  // Everything received and not yet read, without consuming it, as the buffer itself (no copy per call,
  // which matters for megabyte articles), so it sees later data too. Drops the consumed front first;
  // readers that take lines or spans should look through Unread instead.
  const std::string& Lookahead() const;
  // Consumes and returns everything received (no copy when nothing was read before).
  std::string ReadAll();
  // The same into out, whose storage the socket takes in exchange (no copy when nothing was read before):
  // a reader that keeps out and clears it between messages lets both buffers keep their room, so large
  // messages one after another cost no allocations.
  void ReadAllInto(std::string& out);
  // Consumes up to n bytes into out. Of those bytes and the ones after them, the fewer are copied: when
  // the message ends the buffer with only the start of the next one behind it, out takes the buffer's
  // storage in exchange for its own, as in ReadAllInto, and the next one's start moves there.
  void TakeInto(size_t n, std::string& out);
  // Consumes and returns up to n bytes.
  std::string Read(size_t n);

  // Events, always raised on the GUI thread from the event loop (never from inside the calls above).
  std::function<void()> Connected;
  std::function<void()> DataAvailable;
  std::function<void(int code)> Error;

  void OwnerClosing() override;

 private:
  struct Impl;
  friend struct Impl;

  std::string address_;
  int port_ = 0;
  int lastError_ = 0;
  // Received bytes; those before readPos_ are consumed. Mutable so Lookahead can drop the consumed front.
  mutable std::string buffer_;
  mutable size_t readPos_ = 0;
  Window* owner_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace fw
