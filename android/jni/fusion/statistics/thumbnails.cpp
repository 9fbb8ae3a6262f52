#include "fusion/statistics/thumbnails.h"

#include <algorithm>
#include <opencv2/imgproc.hpp>

#include "fusion/statistics/regions.h"
#include "image/chroma_peak.h"
#include "image/resized.h"
#include "neon/nv12.h"
#include "support/check.h"

namespace qohdr {

void fill_thumbnails(HDRData& hdrData, cv::Size frame_size, size_t frame_count) {
  const cv::Size quarter = frame_size / 4;
  const cv::Size eighth = frame_size / 8;
  QO_ASSERT(hdrData.YUV_bin4.size() >= frame_count && !eighth.empty());
  hdrData.y_bin4.resize(frame_count);
  hdrData.y_bin8.resize(frame_count);
  for (size_t i = 0; i < frame_count; ++i) {
    QO_ASSERT(!hdrData.YUV_bin4[i].empty());
    const cv::Mat luma = nv12_luma(hdrData.YUV_bin4[i]);
    // An NV12 image has even sides, so the binned frame may be a pixel short of the quarter.
    hdrData.y_bin4[i] = luma(cv::Rect({}, luma.size()) & cv::Rect({}, quarter));
    hdrData.y_bin8[i] = resampled(hdrData.y_bin4[i], eighth);
  }
}

cv::Mat resampled(const cv::Mat& image, cv::Size size) {
  return image.size() == size ? image : resized(image, size, cv::INTER_NEAREST);
}

cv::Mat download_resampled(const ClImage& image, cv::Size size) {
  return resized(MappedMat(image), size, cv::INTER_NEAREST);
}

double share_of(const cv::Mat& mask) {
  return static_cast<double>(cv::countNonZero(mask)) / mask.cols / mask.rows;
}

namespace {

// Whether the share is read from the frame itself: only where it is larger than 2048 x 1536.
bool reads_the_frame(const cv::Mat& quarter, const FrameScale& scale) {
  return scale.shrunk(quarter.size()) != quarter.size();
}

}  // namespace

// An eighth-size pixel is the mean of a small block of the frame, and near white it reads a level
// only where nearly all of that block does: a larger frame's block spans less of the picture, and
// more of them come out white in a bright sky's fine texture and along its edges, where a smaller
// frame's blocks take in the darker pixels beside them. So the frame is averaged to blocks that
// span as much of the picture as a 2048 x 1536 frame's, which read the level where their mean
// rounds to it, and is sampled as the eighth samples the quarter. Those blocks are averaged from
// the frame itself, not from its quarter: a quarter's pixel straddles their borders, and spread
// over both sides of one it blurs a bright area into the dark beside it, which white cannot
// outweigh, so that a 12 MP frame read 8 to 19 % less of it. At 2048 x 1536 or below, this is the
// share of the eighth itself.
double share_reading_at_least(const cv::Mat& frame, const cv::Mat& quarter, cv::Size eighth,
                              const FrameScale& scale, int level) {
  const cv::Mat means = reads_the_frame(quarter, scale)
                            ? resized(frame, scale.shrunk(quarter.size()), cv::INTER_AREA)
                            : quarter;
  return share_of(resampled(means, scale.shrunk(eighth)) >= level);
}

// A full-size frame is mapped only where it is read.
double share_reading_at_least(const ClImage& frame, const cv::Mat& quarter, cv::Size eighth,
                              const FrameScale& scale, int level) {
  if (!reads_the_frame(quarter, scale)) {
    return share_reading_at_least(cv::Mat(), quarter, eighth, scale, level);
  }
  return share_reading_at_least(MappedMat(frame), quarter, eighth, scale, level);
}

float mean_of_unclipped(const cv::Mat& luma) { return region_mean(luma, luma < 255); }

float face_share_above(const cv::Mat& luma, const cv::Mat& faces, int level) {
  const cv::Mat weights = resampled(faces, luma.size());
  const double total = cv::sum(weights)[0];
  return total > 0 ? cv::sum(weights & (luma > level))[0] / total : 0;
}

cv::Mat face_confidence(const cv::Mat& faces) {
  return cv::norm(faces, cv::NORM_INF) > 1 ? faces : cv::Mat(faces * 255);
}

cv::Mat mid_tone_mask(const cv::Mat& luma, const cv::Mat& faces, int min_face_value) {
  constexpr int kDarkestMidTone = 71;
  constexpr int kBrightestMidTone = 199;
  cv::Mat mask;
  cv::inRange(luma, kDarkestMidTone, kBrightestMidTone, mask);
  if (!faces.empty()) mask &= resampled(faces, luma.size()) >= min_face_value;
  return mask / 255;
}

cv::Mat_<uchar> brightest_channel(const cv::Mat_<uchar>& y, const cv::Mat& uv) {
  constexpr float kNeutral = 128;
  cv::Mat_<cv::Vec2b> chroma;
  cv::resize(uv, chroma, y.size(), 0, 0, cv::INTER_AREA);
  cv::Mat_<uchar> peak(y.size());
  for (int r = 0; r < y.rows; ++r) {
    for (int c = 0; c < y.cols; ++c) {
      const float u = chroma(r, c)[0] - kNeutral, v = chroma(r, c)[1] - kNeutral;
      peak(r, c) = cv::saturate_cast<uchar>(y(r, c) + std::max(chroma_peak(u, v), 0.0f));
    }
  }
  return peak;
}

int largest_blob_area(const cv::Mat& mask) {
  if (mask.rows < 3 || mask.cols < 3) return 0;
  const cv::Mat interior = mask(cv::Rect(1, 1, mask.cols - 2, mask.rows - 2)) == 1;
  cv::Mat_<int> labels;
  std::vector<int> areas(cv::connectedComponents(interior, labels, 4, CV_32S));
  for (const int label : labels) ++areas[label];
  areas[0] = 0;  // the background
  return std::ranges::max(areas);
}

float largest_blob_share(const cv::Mat& mask) {
  return static_cast<float>(largest_blob_area(cv::min(mask, 1))) / mask.cols / mask.rows;
}

}  // namespace qohdr
