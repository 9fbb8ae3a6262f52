#include <algorithm>
#include <span>

#include "capture/faces/box_mask.h"
#include "interface/blank_record.h"
#include "interface/dsp_variant.h"
#include "support/log.h"

namespace qohdr {
namespace {

void log_briefing(const dsp_info& info) {
  HDR_LOGD("HDR_Process, dsp_info version %d\n", info.config.version);
  HDR_LOGD("HDR_Process, dsp_info camera_id %d\n", info.config.camera_id);
  HDR_LOGD("HDR_Process, dsp_info hdr_type %d\n", info.config.hdr_type);
  HDR_LOGD("HDR_Process, dsp_info orientation %d\n", info.config.orientation);
  HDR_LOGD("HDR_Process, dsp_info zoom %f\n", info.zoom);
  HDR_LOGD("HDR_Process, dsp_info frame_num %lu\n", info.frame_num);
  HDR_LOGD("HDR_Process, dsp_info luxindex %f\n", info.luxindex);
  HDR_LOGD("HDR_Process, dsp_info evlist %d %d %d\n", info.evlist[0], info.evlist[1],
           info.evlist[2]);
  for (int i = 0; i < std::ssize(info.fd); ++i) {
    HDR_LOGD("HDR_Process, dsp_info fd[%d] = %d\n", i, info.fd[i]);
  }
  HDR_LOGD("HDR_Process, dsp_info ev0_preprocess %d", info.ev0_preprocess);
  HDR_LOGD("HDR_Process, dsp_info cropsize %d %d %d %d\n", info.cropsize[0], info.cropsize[1],
           info.cropsize[2], info.cropsize[3]);
}

// The host's boxes are in pixels of the frame; the mask below, and the capture if the variant
// declines it, take them at the mask's scale. Returns how many boxes that leaves.
int reduce_faces_to_mask_scale(HDRMetaData& meta) {
  const int count = std::clamp(meta.nface, 0, kMaxHostFaces);
  for (HDRMetaData::Face& face : std::span(meta.faces, count)) {
    for (int32_t* edge : {&face.left, &face.top, &face.right, &face.bottom})
      *edge /= kFaceMaskScale;
  }
  return count;
}

void add_face_mask(const HDRMetaData& meta, cv::Size frame_size, DspBriefing& briefing) {
  dsp_info& info = briefing.info;
  const BoxMask faces = host_face_mask(meta, frame_size);
  briefing.face_mask = faces.mask;
  info.face_mask = faces.mask.data;
  info.mask_width = frame_size.width / kFaceMaskScale;
  info.mask_height = frame_size.height / kFaceMaskScale;
  info.max_face_area = faces.max_face_area;
}

}  // namespace

DspBriefing brief_dsp(HDRMetaData& meta, const AEInfo* exposure, const ExposureReports& reports,
                      cv::Size frame_size) {
  DspBriefing briefing = {blank_record<dsp_info>(), {}};
  dsp_info& info = briefing.info;
  info.config = meta.config;
  info.zoom = meta.zoom;
  info.frame_num = meta.frame_num;
  std::ranges::copy(meta.fd, info.fd);
  std::ranges::copy(meta.cropSize, info.cropsize);
  info.ev0_preprocess = meta.ev0_preprocess;
  info.luxindex = exposure ? exposure->scene.lux_index : 0;
  std::ranges::copy(reports.ev, info.evlist);
  log_briefing(info);
  info.face_num = reduce_faces_to_mask_scale(meta);
  add_face_mask(meta, frame_size, briefing);
  return briefing;
}

}  // namespace qohdr
