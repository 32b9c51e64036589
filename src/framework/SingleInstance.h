#pragma once
// One running program per key (the application folder): a later start hands its document paths to
// the running one over a local socket that only this user can reach, and ends.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fw {

class SingleInstance final {
 public:
  using Receiver = std::function<void(const std::vector<std::string>& documents)>;

  explicit SingleInstance(const std::string& key);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // When another instance runs for this key, hands it the documents and returns false: this start
  // should end. Otherwise becomes the running instance, whose receiver gets the documents of every
  // later start on the event loop, and returns true.
  bool Claim(const std::vector<std::string>& documents, Receiver receiver);

  // The socket's path (for tests and messages).
  const std::string& Path() const { return path_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string path_;
};

}  // namespace fw
