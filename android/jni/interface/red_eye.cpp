// The red-eye entries. They take the host's eye records, and deliver the frame uncorrected.
#include <qohdr/qohdr.h>

#include "interface/frame_views.h"
#include "interface/results.h"
#include "support/check.h"
#include "support/clock.h"
#include "support/timer.h"

using namespace qohdr;

namespace {

void log_eyes(const EyeBlock& eyes) {
  for (int i = 0; i < std::ssize(eyes.records); ++i) {
    const eye_info& eye = eyes.records[i];
    if (eye.num < 1) continue;
    HDR_LOGD("QVR_REDEYE_REDUCTION eyes info num:%d", eye.num);
    for (size_t j = 0; j < std::size(eye.left); ++j) {
      HDR_LOGD("QVR_REDEYE_REDUCTION eyes info point left[%d] x=%f y=%f right[%d] x=%f y=%f", i,
               eye.left[j].x, eye.left[j].y, i, eye.right[j].x, eye.right[j].y);
    }
  }
}

// The region that the two frames have in common.
void copy_overlap(const YuvPlanes& source, const YuvPlanes& destination) {
  for (const auto plane : {&YuvPlanes::y, &YuvPlanes::uv}) {
    const cv::Rect both =
        cv::Rect({}, (source.*plane).size()) & cv::Rect({}, (destination.*plane).size());
    if (!both.empty()) (source.*plane)(both).copyTo((destination.*plane)(both));
  }
}

void deliver(QoImageBuffer* source, const QoImageBuffer* destination) {
  const MyTrace trace("remove_redeyes");
  MyTimer timer("init config");
  QO_ASSERT(source != nullptr);
  const int stride = QoGetBufferStride(source);

  timer.restart("init input data");
  HDR_LOGD("%s, stride=%d, width=%d\n", "remove_redeyes", stride, source->width);
  if (destination && destination != source) {
    timer.restart("init output data");
    copy_overlap(to_planes(*source), to_planes(*destination));
  }
  timer.restart("handle data");
}

}  // namespace

void remove_redeyes(void* src, void* dst, const eye_info*, int) {
  catching(__func__,
           [&] { deliver(static_cast<QoImageBuffer*>(src), static_cast<QoImageBuffer*>(dst)); });
}

int QVR_REDEYE_REDUCTION(void* hHandle, const HostImage* pInput, const EyeBlock* eyes, int,
                         HostImage* pOutput) {
  return catching(__func__, [&] {
    HDR_LOGD("qohdr, QVR_REDEYE_REDUCTION, hHandle=%p", hHandle);
    const Moment start = now_moment();
    if (!pInput || !pOutput) return kFailed;
    if (eyes) log_eyes(*eyes);
    QoImageBuffer input = to_buffer(*pInput), output = to_buffer(*pOutput);
    deliver(&input, &output);
    HDR_LOGD("qohdr, In QVR_REDEYE_REDUCTION, time cost=%lf", seconds_since(start));
    return kDone;
  });
}
