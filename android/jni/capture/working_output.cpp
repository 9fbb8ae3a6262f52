#include "capture/working_output.h"

namespace qohdr {

WorkingOutput::WorkingOutput(const YuvPlanes& host)
    : host_(host), planes_(host), region_({}, host.y.size()) {}

void WorkingOutput::replace(const YuvPlanes& planes, cv::Rect region) {
  planes_ = planes;
  region_ = region;
}

void WorkingOutput::deliver() const {
  if (planes_.y.data == host_.y.data) return;
  const YuvPlanes part = host_part(planes_);
  part.y.copyTo(host_.y);
  // A frame one pixel wide or high has no chroma.
  if (!host_.uv.empty()) part.uv.copyTo(host_.uv);
}

}  // namespace qohdr
