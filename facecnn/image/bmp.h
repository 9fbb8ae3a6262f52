// Uncompressed Windows bitmaps with a 40-byte info header and the bottom row first.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "facecnn/image/image.h"

namespace facecnn {

// Both write 24 bits for each pixel.
bool SaveGrayBmp(const std::string& path, GrayView image);
bool SaveBgrBmp(const std::string& path, BgrView image);

// The pixels as they are stored: gray for 8 bits (no palette is applied), colour for 24 and 32.
// They are taken to follow the headers at once. Nothing for any other file, or one that is too
// short.
std::optional<std::variant<GrayImage, BgrImage>> LoadBmp(const std::string& path);
std::optional<GrayImage> LoadBmpGray(const std::string& path);

}  // namespace facecnn
