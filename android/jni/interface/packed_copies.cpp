#include "interface/packed_copies.h"

#include "interface/frame_views.h"
#include "support/log.h"

namespace qohdr {

void PackedCopies::take(std::span<const QoImageBuffer> frames) {
  needed_ = frames[0].Pitch[0] != frames[0].width;
  for (size_t i = 0; i < frames.size(); ++i) {
    QoImageBuffer frame = frames[i];
    if (needed_) {
      QoImageBuffer& copy = copies_.at(i);
      if (copy.Plane[0] || QoAllocBuffer(&copy, frame.width, frame.height, frame.width, 2)) {
        QoCopyBuffer(&copy, &frame);
      }
      HDR_LOGD("qohdr, QVR_HDR_PreProcess, convert buffer %s,gNeedConvert=%d\n",
               describe(copy, i).c_str(), needed_);
    }
    HDR_LOGD("qohdr, QVR_HDR_PreProcess, %s,gNeedConvert=%d\n", describe(frames[i], i).c_str(),
             needed_);
  }
}

void PackedCopies::clear() {
  for (QoImageBuffer& copy : copies_) QoFreeBuffer(&copy);
}

}  // namespace qohdr
