// The search for faces and people, which runs on a thread of its own beside alignment and
// deghosting. It works on copies, since the alignment overwrites frames.
#pragma once

#include <future>
#include <optional>

#include "capture/capture.h"
#include "capture/faces/face_models.h"
#include "fusion/statistics/face_mask.h"

namespace qohdr {

struct FaceFindings {
  cv::Mat mask = {};                 // empty if nothing was found
  float max_face_area = 0;           // in pixels of the mask
  std::optional<int> face_num = {};  // of the first detection
};

// Luma at an eighth of its size, from the first pixel of each 8 x 8 cell.
cv::Mat face_thumbnail(const cv::Mat& luma);
// The same from the pixel at each cell's middle.
cv::Mat face_thumbnail_at_middles(const cv::Mat& luma);

// A front frame's thumbnail, where its faces are searched, and the same frame sampled between its
// pixels, which confirms a face found at the least sizes.
struct FrontThumbnails {
  cv::Mat at_corners;
  cv::Mat at_middles;
};

// The person, from 0 to 255: at full strength around the faces and at a fifth elsewhere. A mask
// that is weak on average is dropped. The largest face found gives `max_face_area`. A face little
// larger than the least the detector finds counts only where both thumbnails show it.
FaceFindings front_face_mask_task(const cv::Mat& person, const FrontThumbnails& thumbnails,
                                  const FindFaces& find_faces);

// A view of a rear frame at the size of a thumbnail, and, for a view sampled from one pixel of each
// cell, the same sampled at the cells' middles, which confirms a face found at the least sizes.
struct RearView {
  std::vector<facecnn::FaceBox> find(const FindFaces& find_faces) const;

  cv::Mat view;
  cv::Mat at_middles;
};

// Two halves of a frame's middle band, sampled down to the size of a thumbnail, and the whole
// frame, averaged down to it.
struct RearCrops {
  explicit RearCrops(const cv::Mat& luma);
  // The same, at the levels that `exposed_as`, another frame of the scene, gives it: the levels are
  // matched by their histograms.
  RearCrops(const cv::Mat& luma, const cv::Mat& exposed_as);

  RearView centre;
  RearView left;
  RearView whole;
  cv::Size frame_size;
};

// Face boxes, from the centre, else from the left, else from the whole frame, which is searched
// only for a face larger than a crop (one that neither crop shows whole); such a face counts for
// its size as the centre's do. A face little larger than the least the detector finds counts only
// where both samplings of its crop show it. The V2 form takes the centre's faces even when none of
// their boxes can be used.
FaceFindings rear_face_mask_task(const RearCrops& crops, const FindFaces& find_faces);
// For crops of a frame taken at another moment than the reference: a face found on them is kept
// only where `reference`, the reference's crops at the same levels, shows much the same there, and
// the faces that only `reference` shows are added.
FaceFindings rear_face_mask_task(const RearCrops& crops, const RearCrops& reference,
                                 const FindFaces& find_faces);
FaceFindings rear_face_mask_task_v2(const RearCrops& crops, const FindFaces& find_faces);

// A running search. It is joined when it goes out of scope, whatever the reason.
class FaceTask {
 public:
  enum class Rear { kNormal, kV2 };

  // For the camera of the capture: on frame 2 of a front camera, on frame 1, the middle exposure,
  // of a rear one. Where frame 1 is not the `reference`, a rear face counts only where the
  // reference shows it too (see rear_face_mask_task).
  static FaceTask find_faces(const Capture& capture, Rear variant, int reference);

  // The segmenter alone, for the bokeh capture.
  static FaceTask find_person(const YuvPlanes& frame, int rotate);

  // Waits, notes the count of faces found in `debug_info`, and returns the faces for the fusion.
  FaceMask join(exif_needed_info& debug_info);

 private:
  template <typename Search>
  explicit FaceTask(Search search) : findings_(std::async(std::launch::async, std::move(search))) {}

  std::future<FaceFindings> findings_;
};

}  // namespace qohdr
