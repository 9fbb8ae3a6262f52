/*
 * Decides whether a capture shows the scene on record, by image size and luma histogram, and
 * otherwise records it anew. The flag it sets steers Face_relate_para::latch(), so it has to run
 * before the stages that latch their values.
 */
#include "fusion/statistics/face_lock.h"

#include <cmath>
#include <opencv2/imgproc.hpp>

#include "fusion/statistics/face_region.h"
#include "support/log.h"

namespace qohdr {
namespace {

// Clipped pixels are left out: they say nothing about the scene.
cv::Mat scene_histogram(const cv::Mat& img) {
  const int channel = 0;
  const int bins = 256;
  // The upper bound is exclusive, which drops 255; levels 0 to 254 still get one bin each.
  const float range[] = {0, 255};
  const float* ranges = range;
  cv::Mat histogram;
  cv::calcHist(&img, 1, &channel, cv::noArray(), histogram, 1, &bins, &ranges);
  return histogram;
}

}  // namespace

bool update_face_lock(Face_relate_para& face_para, const cv::Mat& img, bool is_magnet_lock,
                      const FaceMask& faces) {
  const cv::Mat histogram = scene_histogram(img);
  const double correlation = cv::compareHist(face_para.lock_hist, histogram, cv::HISTCMP_CORREL);
  const float area = getFaceArea(img, faces);

  // With the default threshold a correlation of 0.85 holds the lock and 0.75 releases it. The
  // initial size of -1 x -1 matches no image, so a first capture is recorded.
  const bool scene_changed =
      std::abs(correlation - 1) > face_para.corr_threshold || face_para.lock_size != img.size();
  face_para.is_lock_face = is_magnet_lock && !scene_changed;
  // Nothing here is refreshed while the lock holds, so slow changes add up against the recorded
  // scene until they release it.
  if (!face_para.is_lock_face) {
    histogram.copyTo(face_para.lock_hist);
    face_para.lock_size = img.size();
    face_para.face_area = area;
    face_para.lock_scales1.clear();
    face_para.lock_scales2.clear();
    face_para.lock_scales3.clear();
  }
  HDR_LOGD(
      "Lock updates ==> face_area: %f corre: %f width: %d height: %d is_magnet_lock: %d; "
      "is_lock_face: %d\n",
      face_para.face_area, correlation, face_para.lock_size.width, face_para.lock_size.height,
      is_magnet_lock, face_para.is_lock_face);
  return face_para.is_lock_face;
}

}  // namespace qohdr
