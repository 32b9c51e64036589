#pragma once
// Reads picture files that come from posts, so anything may be in them: the declared size is checked
// before any pixel is decoded, and the decoder's memory is capped, so a hostile file gives no picture
// rather than exhausting memory.
#include <string>

#include "framework/Picture.h"

namespace fw {

enum class PictureFormat {
  Any,   // by content, whatever the name says
  Jpeg,  // only as JPEG
  Gif,   // only as GIF; the first frame
};

struct PictureLimits {
  int maxSide = 20000;           // pixels, either side
  int64_t maxPixels = 64 << 20;  // width times height
  int allocationMB = 256;        // the decoder's own cap
};

// Null when the file cannot be read as that format, or declares a size beyond the limits.
Picture ReadPicture(const std::string& path, PictureFormat format, const PictureLimits& limits = {});

}  // namespace fw
