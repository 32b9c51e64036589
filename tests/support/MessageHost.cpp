#include "support/MessageHost.h"

namespace fw_test {

MessageHost::MessageHost()
    : server_([this](LoopbackServer::Connection& c) {
        const std::string request = c.ReadUntil("\r\n\r\n");
        std::string body;
        {
          std::lock_guard<std::mutex> lock(mutex_);
          requests_.push_back(request.substr(0, request.find("\r\n")));
          body = body_;
        }
        c.Send("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        c.Close();
      }) {}

void MessageHost::SetBody(const std::string& body) {
  std::lock_guard<std::mutex> lock(mutex_);
  body_ = body;
}

std::vector<std::string> MessageHost::Requests() {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

std::vector<std::string> MessageHost::RequestsFor(const std::string& path) {
  std::vector<std::string> out;
  for (const std::string& r : Requests())
    if (r.find(path) != std::string::npos) out.push_back(r);
  return out;
}

std::string MessageHost::Host() const { return "http://127.0.0.1:" + std::to_string(server_.Port()); }

}  // namespace fw_test
