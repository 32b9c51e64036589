#include "support/Pictures.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QImageWriter>

namespace fw_test {

std::string PictureBytes(const char* format, int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.setPixelColor(x, y, QColor(x * 255 / w, y * 255 / h, 128));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  writer.write(image);
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

namespace {

void Put16(std::string& out, int v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

// An image descriptor at the top left, no local colour table, then the minimum code size.
void ImageStart(std::string& out, int w, int h) {
  out += ',';
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, w);
  Put16(out, h);
  out += '\0';
  out += '\2';  // minimum code size
}

// One image block with a 4-colour table: every pixel the colour `index`, coded without compression
// (a clear code after every two literals keeps the codes three bits wide).
void Frame(std::string& out, int w, int h, int index) {
  ImageStart(out, w, h);
  std::string packed;
  uint32_t bits = 0;
  int count = 0;
  auto code = [&](int c) {
    bits |= static_cast<uint32_t>(c) << count;
    count += 3;
    while (count >= 8) {
      packed += static_cast<char>(bits & 0xFF);
      bits >>= 8;
      count -= 8;
    }
  };
  const long pixels = static_cast<long>(w) * h;
  for (long i = 0; i < pixels; ++i) {
    if (i % 2 == 0) code(4);
    code(index);
  }
  code(5);
  if (count > 0) packed += static_cast<char>(bits & 0xFF);
  for (size_t at = 0; at < packed.size(); at += 255) {
    const size_t n = std::min<size_t>(255, packed.size() - at);
    out += static_cast<char>(n);
    out += packed.substr(at, n);
  }
  out += '\0';
}

std::string Header(int w, int h) {
  std::string out = "GIF89a";
  Put16(out, w);
  Put16(out, h);
  out += static_cast<char>(0x81);  // global table of 4 colours
  out += '\0';
  out += '\0';
  out += std::string("\xFF\x00\x00\x00\xFF\x00\x00\x00\xFF\xFF\xFF\xFF", 12);
  return out;
}

}  // namespace

std::string GifBytes(int w, int h, bool twoFrames) {
  std::string out = Header(w, h);
  Frame(out, w, h, 0);
  if (twoFrames) Frame(out, w, h, 1);
  out += ';';
  return out;
}

std::string GifDeclaring(int w, int h) {
  std::string out = Header(w, h);
  ImageStart(out, w, h);
  out += std::string("\x01\x04\x00;", 4);
  return out;
}

}  // namespace fw_test
