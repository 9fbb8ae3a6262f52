// The pipelines take their decisions on small CV_8UC1 copies of the frames' luma. A share is a part
// of an image's pixels, 0 to 1.
#pragma once

#include <opencv2/core.hpp>

#include "gpu/cl_image.h"
#include "image/frame_scale.h"
#include "support/hdr_data.h"

namespace qohdr {

// A frame's eighth-size luma and its chroma, CV_8UC2 of any size.
struct FrameThumbnail {
  cv::Mat luma;
  cv::Mat chroma;
};

// Fills y_bin4, as views of YUV_bin4, and y_bin8 for the first `frame_count` frames.
void fill_thumbnails(HDRData& hdrData, cv::Size frame_size, size_t frame_count);

// `image` itself if it has that size, else its nearest pixels.
cv::Mat resampled(const cv::Mat& image, cv::Size size);
cv::Mat download_resampled(const ClImage& image, cv::Size size);

// The share of the pixels that are not 0.
double share_of(const cv::Mat& mask);

// The share of a frame's luma that reads `level` or more, as the eighth-size luma of a frame of
// 2048 x 1536 would read it, from the frame's luma at full size and at a quarter of it, and the
// size of its eighth; the full size is read only where the frame is larger. For a level below
// white: white itself a block reads only where its noise leaves every pixel clipped, which no mean
// of smaller blocks tells.
double share_reading_at_least(const cv::Mat& frame, const cv::Mat& quarter, cv::Size eighth,
                              const FrameScale& scale, int level);
// The same of a frame on the device, which is mapped only where it is read.
double share_reading_at_least(const ClImage& frame, const cv::Mat& quarter, cv::Size eighth,
                              const FrameScale& scale, int level);

// The mean of the pixels below 255; 0 if there are none.
float mean_of_unclipped(const cv::Mat& luma);

// The share of the faces, weighed by their mask, that is brighter than `level`.
float face_share_above(const cv::Mat& luma, const cv::Mat& faces, int level);

// A face mask from 0 to 255, whether it holds boxes of 1 or a segmenter's confidences.
cv::Mat face_confidence(const cv::Mat& faces);

// The least mask value that counts as a face: in a segmenter's confidences, and in a mask of boxes.
inline constexpr int kConfidentFace = 201;
inline constexpr int kAnyFace = 1;

// 1 where `luma` is a mid-tone and `faces`, unless it is empty, reaches `min_face_value`; else 0.
cv::Mat mid_tone_mask(const cv::Mat& luma, const cv::Mat& faces,
                      int min_face_value = kConfidentFace);

// The brightest of blue, green and red at each pixel of 8-bit luma `y`, from its chroma `uv`
// (NV12's interleaved pair) of any size.
cv::Mat_<uchar> brightest_channel(const cv::Mat_<uchar>& y, const cv::Mat& uv);

// The pixel count of the largest 4-connected region of value 1, the outermost pixels left out.
int largest_blob_area(const cv::Mat& mask);

// The same as a share, for the regions that are not 0.
float largest_blob_share(const cv::Mat& mask);

}  // namespace qohdr
