#include "framework/Picture.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

namespace fw {

struct Picture::Data {
  QImage image;
};

namespace {

QImage Read(QImageReader& reader) {
  QImageReader::setAllocationLimit(Picture::kAllocationLimitMB);
  reader.setDecideFormatFromContent(true);
  reader.setAutoTransform(true);
  return reader.read();
}

}  // namespace

Picture::Picture() = default;

Picture::Picture(std::shared_ptr<const Data> data) : data_(std::move(data)) {}

Picture Picture::Open(const std::string& path) {
  QImageReader reader(QString::fromStdString(path));
  QImage image = Read(reader);
  if (image.isNull()) return Picture();
  return Picture(std::make_shared<const Data>(Data{std::move(image)}));
}

Picture Picture::FromBytes(const std::string& bytes) {
  QByteArray raw(bytes.data(), static_cast<qsizetype>(bytes.size()));
  QBuffer buffer(&raw);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  QImage image = Read(reader);
  if (image.isNull()) return Picture();
  return Picture(std::make_shared<const Data>(Data{std::move(image)}));
}

Picture Picture::FromImage(QImage image) {
  if (image.isNull()) return Picture();
  return Picture(std::make_shared<const Data>(Data{std::move(image)}));
}

bool Picture::IsNull() const { return !data_ || data_->image.isNull(); }

int Picture::Width() const { return IsNull() ? 0 : data_->image.width(); }

int Picture::Height() const { return IsNull() ? 0 : data_->image.height(); }

const QImage& Picture::Image() const {
  static const QImage empty;
  return data_ ? data_->image : empty;
}

}  // namespace fw
