#include "framework/PictureReader.h"

#include <QImage>
#include <QImageReader>

namespace fw {

Picture ReadPicture(const std::string& path, PictureFormat format, const PictureLimits& limits) {
  QImageReader reader(QString::fromStdString(path));
  if (format == PictureFormat::Jpeg) reader.setFormat("jpeg");
  if (format == PictureFormat::Gif) reader.setFormat("gif");
  reader.setDecideFormatFromContent(format == PictureFormat::Any);
  if (!reader.canRead()) return Picture();
  const QSize size = reader.size();
  // A reader that cannot tell the size before decoding is not trusted with the file.
  if (!size.isValid() || size.width() <= 0 || size.height() <= 0) return Picture();
  if (size.width() > limits.maxSide || size.height() > limits.maxSide) return Picture();
  if (static_cast<int64_t>(size.width()) * size.height() > limits.maxPixels) return Picture();
  QImageReader::setAllocationLimit(limits.allocationMB);
  reader.setAutoTransform(true);
  QImage image = reader.read();
  QImageReader::setAllocationLimit(Picture::kAllocationLimitMB);
  return Picture::FromImage(std::move(image));
}

}  // namespace fw
