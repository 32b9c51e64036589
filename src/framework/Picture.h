#pragma once
// A decoded image, cheap to copy (copies share the pixels). Null when nothing could be read.
#include <cstdint>
#include <memory>
#include <string>

class QImage;

namespace fw {

class Picture final {
 public:
  Picture();  // null

  // Reads a JPEG, GIF, PNG or other file Qt knows, by content rather than by name. Images that would take
  // more memory than the reader's limit are refused (a posted file can claim any size).
  static Picture Open(const std::string& path);
  static Picture FromBytes(const std::string& bytes);

  bool IsNull() const;
  int Width() const;
  int Height() const;

  // The framework's drawing code reads the pixels here.
  const QImage& Image() const;

  static constexpr int kAllocationLimitMB = 512;

  // For the framework's readers.
  static Picture FromImage(QImage image);

 private:
  struct Data;
  explicit Picture(std::shared_ptr<const Data> data);

  std::shared_ptr<const Data> data_;
};

}  // namespace fw
