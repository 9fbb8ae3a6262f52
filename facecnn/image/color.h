// Integer conversions between semi-planar YUV frames and BGR images, with and without resizing.
#pragma once

#include <optional>

#include "facecnn/image/image.h"

namespace facecnn {

enum class ChromaOrder { kUv = 0, kVu = 1 };

// In 4:2:0 the chroma plane has one pair for each block of 2 x 2 pixels, in rows as long as the
// luma's; in 4:4:4 it has one pair for each pixel.
struct YuvView {
  GrayView luma;
  const uint8_t* chroma;
  ChromaOrder order;
};

BgrImage Yuv444spToBgr(const YuvView& frame);

// One pixel for each block of a 4:2:0 frame with V first.
BgrImage Nv21ToBgrHalf(GrayView luma, const uint8_t* chroma);

// A block's chroma is that of its top left pixel. Strides are in bytes.
void BgrToYuv420sp(BgrView source, uint8_t* luma, int luma_stride, uint8_t* chroma,
                   int chroma_stride, ChromaOrder order);

// Resizes the luma as ResizeGrayBilinear88 does. The chroma must have the new size already.
BgrImage ResizeYuv444spToBgr(const YuvView& frame, Size size);

// Resizes of 4:2:0 frames. Luma is bilinear with weights that add up to 255 at most, chroma the
// nearest. The first rounds, and expects the chroma plane right after the luma; the second
// truncates.
BgrImage ResizeYuv420spToBgr(GrayView frame, ChromaOrder order, Size size);
BgrImage ResizeYuv420spPlanesToBgr(const YuvView& frame, Size size);
BgrImage ResizeNearestYuv420spPlanesToBgr(const YuvView& frame, Size size);

// ResizeYuv420spToBgr into the top left corner of a black canvas, keeping the proportions. Refuses
// a portrait canvas for a frame that is not one.
std::optional<BgrImage> LetterboxYuv420spToBgr(GrayView frame, ChromaOrder order, Size canvas_size);

// A packed copy of rows that are `stride` bytes apart.
BgrImage CopyBgrRows(const uint8_t* source, Size size, int stride);

BgrImage RgbaToBgr(ImageView<4> source);

}  // namespace facecnn
