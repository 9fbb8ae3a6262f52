#include <algorithm>
#include <span>

#include "interface/blank_record.h"
#include "interface/dsp_variant.h"
#include "support/capture_state.h"
#include "support/log.h"

namespace qohdr {
namespace {

constexpr int kMaskScale = 8;
constexpr int kMaxFaces = 8;
constexpr double kMinFaceShare = 0.0004;  // of the mask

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

void reduce(HDRMetaData::Face& face) {
  for (int32_t* edge : {&face.left, &face.top, &face.right, &face.bottom}) *edge /= kMaskScale;
  HDR_LOGD("hdr_interface_face %d %d %d %d\n", face.left, face.right, face.top, face.bottom);
}

// A box that touches the mask's edge is left out.
void paint(const HDRMetaData::Face& face, DspBriefing& briefing) {
  cv::Mat& mask = briefing.face_mask;
  if (face.left < 1 || face.right <= face.left || face.right >= mask.cols) return;
  if (face.top < 1 || face.bottom <= face.top || face.bottom >= mask.rows) return;
  const cv::Rect box(cv::Point(face.left, face.top), cv::Point(face.right, face.bottom));
  mask(box).setTo(1);
  briefing.info.max_face_area = std::max<float>(briefing.info.max_face_area, box.area());
}

void add_faces(HDRMetaData& meta, DspBriefing& briefing) {
  dsp_info& info = briefing.info;
  HDR_LOGD("hdr_interface_face faceN %d\n", std::min(meta.nface, kMaxFaces));
  if (meta.nface < 1) return;

  info.face_num = std::min(meta.nface, kMaxFaces);
  briefing.face_mask = cv::Mat(info.mask_height, info.mask_width, CV_8UC1, cv::Scalar(0));
  for (HDRMetaData::Face& face : std::span(meta.faces, info.face_num)) {
    reduce(face);
    paint(face, briefing);
  }

  const double covered = cv::sum(briefing.face_mask)[0];
  const double share = covered / std::max<double>(briefing.face_mask.total(), 1);
  HDR_LOGD("face_ratio:%f\n", share);
  if (share >= kMinFaceShare) {
    info.face_mask = briefing.face_mask.data;
  } else {
    HDR_LOGD("%s:%d, ", __FILE__, __LINE__);
    HDR_LOGD("status:    invalid_face_mask!!!\n");
  }
}

}  // namespace

DspBriefing brief_dsp(HDRMetaData& meta, const AEInfo* exposure, cv::Size frame_size) {
  DspBriefing briefing = {blank_record<dsp_info>(), {}};
  dsp_info& info = briefing.info;
  info.config = meta.config;
  info.zoom = meta.zoom;
  info.frame_num = meta.frame_num;
  std::ranges::copy(meta.fd, info.fd);
  std::ranges::copy(meta.cropSize, info.cropsize);
  info.ev0_preprocess = meta.ev0_preprocess;
  info.luxindex = exposure ? exposure->scene.lux_index : 0;
  std::ranges::copy(qohdr_EV, info.evlist);
  log_briefing(info);

  info.mask_width = frame_size.width / kMaskScale;
  info.mask_height = frame_size.height / kMaskScale;
  add_faces(meta, briefing);
  return briefing;
}

}  // namespace qohdr
