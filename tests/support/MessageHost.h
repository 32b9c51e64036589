#pragma once
// Test support: the maker's web host on 127.0.0.1, answering every GET with the body the test set (HTTP/1.0,
// one request per connection) and recording the request lines.
#include <mutex>
#include <string>
#include <vector>

#include "support/LoopbackServer.h"

namespace fw_test {

class MessageHost final {
 public:
  MessageHost();
  void SetBody(const std::string& body);
  // The request lines ("GET /path HTTP/1.1") in the order they came.
  std::vector<std::string> Requests();
  // Those whose line holds path.
  std::vector<std::string> RequestsFor(const std::string& path);
  // "http://127.0.0.1:<port>", to stand for the maker's host.
  std::string Host() const;

 private:
  std::mutex mutex_;
  std::string body_;
  std::vector<std::string> requests_;
  LoopbackServer server_;
};

}  // namespace fw_test
