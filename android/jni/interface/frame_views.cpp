#include "interface/frame_views.h"

#include <algorithm>

#include "support/check.h"
#include "support/log.h"
#include "support/text.h"

namespace qohdr {

QoImageBuffer to_buffer(const HostImage& image) {
  return {.format = image.format == HostImage::kNv21 ? QoImageBuffer::kNv21 : QoImageBuffer::kNv12,
          .width = image.width,
          .height = image.height,
          .Pitch = {image.pitches[0], image.pitches[1]},
          .Plane = {image.planes[0], image.planes[1]}};
}

YuvPlanes to_planes(const QoImageBuffer& buffer) {
  // A pitch below the width, or one that runs backwards, would lead rows out of the planes.
  QO_ASSERT(has_sound_geometry(buffer));
  return {cv::Mat(buffer.height, buffer.width, CV_8UC1, buffer.Plane[0], buffer.Pitch[0]),
          cv::Mat(buffer.height / 2, buffer.width / 2, CV_8UC2, buffer.Plane[1], buffer.Pitch[1])};
}

std::vector<QoImageBuffer> to_buffers(const HostImageList& list) {
  std::vector<QoImageBuffer> buffers;
  for (int i = 0; i < std::min(list.count, HostImageList::kCapacity); ++i) {
    buffers.push_back(to_buffer(list.images[i]));
  }
  return buffers;
}

std::string describe(const QoImageBuffer& frame, size_t index) {
  return format_text(
      "alloc buffer=%p,index=%zu,width=%d,height=%d,stride=%d,Pitch[1]=%d,Plane0=%p,Plane1=%p",
      &frame, index, frame.width, frame.height, frame.Pitch[0], frame.Pitch[1], frame.Plane[0],
      frame.Plane[1]);
}

bool has_planes(const QoImageBuffer& frame) { return frame.Plane[0] && frame.Plane[1]; }

bool has_sound_geometry(const QoImageBuffer& frame) {
  return frame.width > 0 && frame.height > 0 && frame.Pitch[0] >= frame.width &&
         frame.Pitch[1] == frame.Pitch[0];
}

bool geometries_agree(std::span<const QoImageBuffer> inputs, const QoImageBuffer& output) {
  const auto matches_output = [&](const QoImageBuffer& frame) {
    return has_sound_geometry(frame) && frame.width == output.width &&
           frame.height == output.height && frame.Pitch[0] == output.Pitch[0];
  };
  if (!inputs.empty() && has_sound_geometry(output) &&
      std::ranges::all_of(inputs, matches_output)) {
    return true;
  }
  HDR_LOGE_ALWAYS("qohdr, the frames and the output need one valid size and pitch\n");
  return false;
}

bool is_sound_request(std::span<const QoImageBuffer> inputs, const QoImageBuffer& output) {
  if (has_planes(output) && std::ranges::all_of(inputs, has_planes)) {
    return geometries_agree(inputs, output);
  }
  HDR_LOGE_ALWAYS("qohdr, a frame lacks a plane\n");
  return false;
}

bool shares_memory(const YuvPlanes& a, const YuvPlanes& b) {
  const auto overlap = [](const cv::Mat& p, const cv::Mat& q) {
    return !p.empty() && !q.empty() && p.datastart < q.dataend && q.datastart < p.dataend;
  };
  return overlap(a.y, b.y) || overlap(a.y, b.uv) || overlap(a.uv, b.y) || overlap(a.uv, b.uv);
}

void copy_first_frame(const HostImage& first, HostImage& output) {
  output.format = first.format;
  QoImageBuffer source = to_buffer(first);
  QoImageBuffer destination = to_buffer(output);
  if (has_planes(source) && has_planes(destination)) QoCopyBuffer(&destination, &source);
}

std::span<const HDRMetaData::Face> faces_of(const HDRMetaData& meta) {
  return std::span(meta.faces).first(std::clamp(meta.nface, 0, HDRMetaData::kMaxFaces));
}

}  // namespace qohdr
