#include "capture/extended_burst.h"

#include <algorithm>
#include <cstdint>
#include <opencv2/imgproc.hpp>
#include <vector>

namespace qohdr {
namespace {

// Below this side, the flow of the low-light captures has no level with a whole patch.
constexpr int kMinSide = 32;  // pixels

int working_side(int side) { return std::max(kMinSide, side + side % 2); }

// The chroma of a frame one pixel wide or high has no pair at all: it is grey. A host's empty
// plane may carry no type: the blank takes the one that the plane would have.
cv::Mat extended_plane(const cv::Mat& plane, cv::Size size, int type, const cv::Scalar& blank) {
  if (plane.empty()) return cv::Mat(size, type, blank);
  // Isolated: a view of the host's plane must not take the bytes beyond its width for its border.
  cv::Mat extended;
  cv::copyMakeBorder(plane, extended, 0, size.height - plane.rows, 0, size.width - plane.cols,
                     cv::BORDER_REPLICATE | cv::BORDER_ISOLATED);
  return extended;
}

YuvPlanes extended_frame(const YuvPlanes& frame, cv::Size size) {
  return {extended_plane(frame.y, size, CV_8UC1, cv::Scalar(0)),
          extended_plane(frame.uv, size / 2, CV_8UC2, cv::Scalar(128, 128))};
}

// The crop names a region of the host's frame. One that reaches the frame's last column or row
// reaches the extended frame's: a crop of the whole frame stays the whole frame.
void extend_crop(uint32_t (&crop)[4], cv::Size host, cv::Size size) {
  const auto extend = [](uint32_t& length, int64_t start, int host_side, int side) {
    const int64_t signed_length = static_cast<int32_t>(length);
    if (signed_length > 0 && start < host_side && start + signed_length >= host_side) {
      length =
          static_cast<uint32_t>(std::min<int64_t>(signed_length + (side - host_side), INT32_MAX));
    }
  };
  extend(crop[2], static_cast<int32_t>(crop[0]), host.width, size.width);
  extend(crop[3], static_cast<int32_t>(crop[1]), host.height, size.height);
}

}  // namespace

cv::Size ExtendedBurst::working_size(cv::Size host) {
  return {working_side(host.width), working_side(host.height)};
}

ExtendedBurst::ExtendedBurst(Capture& capture) : output_(capture.output) {
  const cv::Size host = capture.size();
  const cv::Size size = working_size(host);
  if (size == host) return;

  std::vector<YuvPlanes> frames;
  int fallback = -1;
  for (int i = 0; i < capture.frame_count(); ++i) {
    frames.push_back(extended_frame(capture.frame(i), size));
    if (capture.images[i].data == capture.fallback.y.data) fallback = i;
  }
  // What the capture leaves unwritten, as a capture refused without a fallback frame does, keeps
  // the host's own bytes.
  YuvPlanes output = extended_frame(capture.output, size);
  YuvPlanes fallback_frame = capture.fallback;
  if (fallback >= 0) {
    fallback_frame = frames[fallback];
  } else if (!fallback_frame.y.empty()) {
    fallback_frame = extended_frame(fallback_frame, size);
  }

  for (int i = 0; i < capture.frame_count(); ++i) {
    capture.images[i] = frames[i].y;
    capture.images_uv[i] = frames[i].uv;
  }
  capture.fallback = fallback_frame;
  output_.replace(output, cv::Rect({}, host));
  capture.output = output;
  extend_crop(capture.args.meta.cropSize, host, size);
}

}  // namespace qohdr
