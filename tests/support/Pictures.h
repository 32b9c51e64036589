#pragma once
// Picture files made at test time: JPEG and PNG through Qt's writers, GIF (which Qt cannot write)
// through a small encoder here, and broken or hostile variants of them.
#include <string>

namespace fw_test {

// A w by h picture of colour bands, as the bytes of a file of that format ("jpeg" or "png").
std::string PictureBytes(const char* format, int w, int h);
// A GIF whose first frame is w by h; with twoFrames a second, differently coloured frame follows.
std::string GifBytes(int w, int h, bool twoFrames = false);
// A GIF that declares a w by h image (up to 65535) but holds almost no data.
std::string GifDeclaring(int w, int h);

}  // namespace fw_test
