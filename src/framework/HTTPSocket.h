#pragma once
// An asynchronous HTTP GET client. Each Get ends in exactly one PageReceived event on the GUI thread,
// success or not, so callers never wait for an answer that does not come. Callers treat status 0 (no
// HTTP answer: refused, unreachable, timed out, cut short, a scheme other than http/https) as a failure.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/Owned.h"

namespace fw {

class Window;

class HTTPSocket final : public Owned {
 public:
  // Response headers in the order received; names as the server sent them.
  using Headers = std::vector<std::pair<std::string, std::string>>;

  // owner: a window that cancels the pending requests (without events) when it closes; may be null.
  explicit HTTPSocket(Window* owner = nullptr);
  ~HTTPSocket() override;
  HTTPSocket(const HTTPSocket&) = delete;
  HTTPSocket& operator=(const HTTPSocket&) = delete;
  HTTPSocket(HTTPSocket&&) = delete;
  HTTPSocket& operator=(HTTPSocket&&) = delete;

  // Starts a GET; redirects are followed unless they go from https to http. Several may run at once.
  void Get(const std::string& url);
  // Drops every pending request without events.
  void Cancel();
  // Requests started and not yet answered.
  int PendingCount() const;

  // Drops every pending request of every socket without events; the event loop has ended.
  static void EndAll();

  // A request that receives nothing for this long ends with status 0. Applies to later Gets.
  void SetTimeout(int ms) { timeoutMs_ = ms; }
  int Timeout() const { return timeoutMs_; }

  // The value of the first header with this name (case-insensitive), or "".
  static std::string HeaderValue(const Headers& headers, const std::string& name);

  // url: as passed to Get; status: the HTTP status of the final answer, or 0; body: bytes, empty when
  // status is 0.
  std::function<void(const std::string& url, int status, const Headers& headers, const std::string& body)>
      PageReceived;

  void OwnerClosing() override;

 private:
  struct Impl;

  int timeoutMs_ = 30000;
  Window* owner_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace fw
