#include "interface/meta_text.h"

#include <cstdio>
#include <string>

#include "interface/capture_dumps.h"
#include "interface/capture_names.h"
#include "interface/frame_views.h"
#include "support/file.h"
#include "support/text.h"
#include "support/version.h"

namespace qohdr {
namespace {

template <typename Number>
std::string line(const char* label, Number value) {
  return format_text("%s: %s\n", label, std::to_string(value).c_str());
}

std::string exposure_lines(const ExposureReports& reports) {
  constexpr int kLines = 4;
  std::string text;
  for (int i = 0; i < kLines; ++i) {
    text += format_text("ev: %d linearGain:%f expTime:%lu sensitivity:%f\n", reports.ev[i],
                        reports.linear_gain[i], static_cast<uint64_t>(reports.exposure_time[i]),
                        reports.sensitivity[i]);
  }
  return text;
}

std::string crop_and_face_lines(const HDRMetaData& meta) {
  std::string text = "cropSize: ";
  for (const uint32_t value : meta.cropSize) text += format_text("%u ", value);
  text += "\n" + line("ev0_preprocess", meta.ev0_preprocess) + line("nface", meta.nface);
  for (int i = 0; const HDRMetaData::Face& face : faces_of(meta)) {
    text += format_text("face%d: left:%dright:%dtop:%dbottom:%d\n", i++, face.left, face.right,
                        face.top, face.bottom);
  }
  return text;
}

std::string debug_record_lines(const exif_needed_info& debug) {
  std::string text = format_text("Implement Branch: %s\nnormalize Branch: %s\n",
                                 debug.implement_branch, debug.normalize_branch);
  text += line("width", debug.width) + line("height", debug.height);
#define ADD_FIELD(stage, field) text += line(stage " " #field, debug.field)
  ADD_FIELD("deghost", is_discard_frame);
  ADD_FIELD("deghost", ghost_val);
  ADD_FIELD("deghost", global_ghost_val);
  ADD_FIELD("deghost", still_image_val);
  ADD_FIELD("merge", ev1x);
  ADD_FIELD("merge", y_mul);
  ADD_FIELD("merge", ev0_expo_area);
  ADD_FIELD("merge", ev0_face_mean);
  ADD_FIELD("merge", is_fusion_phase2);
  ADD_FIELD("merge", is_use_PWL_1st);
  ADD_FIELD("merge", is_use_PWL_2nd);
  ADD_FIELD("merge", pwl_1st_line1_first);
  ADD_FIELD("merge", pwl_1st_line1_second);
  ADD_FIELD("merge", pwl_1st_line2_first);
  ADD_FIELD("merge", pwl_1st_line2_second);
  ADD_FIELD("merge", pwl_2nd_line1_first);
  ADD_FIELD("merge", pwl_2nd_line1_second);
  ADD_FIELD("merge", pwl_2nd_line2_first);
  ADD_FIELD("merge", pwl_2nd_line2_second);
  ADD_FIELD("merge", linear_mul);
  ADD_FIELD("merge", linear_minus);
#undef ADD_FIELD
  return text;
}

void write_meta_text(const std::string& text) {
  if (const File file = open_file(stamped_path() + "_qoaihdr_meta.txt", "w")) {
    std::fputs(text.c_str(), file.get());
  }
}

}  // namespace

void writeProcessMetaText(const HDRMetaData& meta, const AEInfo* exposure,
                          const ExposureReports& reports) {
  std::string text = exposure_lines(reports) + "version: VCS=" QOHDR_VERSION "\n";
  text += line("camera_id", meta.config.camera_id) + line("hdr_type", meta.config.hdr_type);
  text += line("zoom", meta.zoom) + line("rotate", rotation_of(meta));
  if (exposure) text += line("lux_index", exposure->scene.lux_index);
  write_meta_text(text + crop_and_face_lines(meta));
}

void writeDriverMetaText(const HDRMetaData& meta, const ExposureBlock* exposure, int rotation,
                         const ExposureReports& reports, const exif_needed_info& debug) {
  const uint8_t camera = meta.config.camera_id, type = meta.config.hdr_type;
  std::string text = exposure_lines(reports);
  text += format_text("camera_id: %d %s\n", camera, camera_id_name(camera).c_str());
  text += format_text("hdr_type: %d %s\n", type, hdr_type_name(type).c_str());
  text += line("zoom", meta.zoom) + line("rotate", rotation);
  text += line("luxIndex", exposure ? exposure->scene.lux_index : -1.f);
  text += debug_record_lines(debug);
  text += exposure ? line("real drc", exposure->scene.drc_gain) : line("real drc", -1);
  write_meta_text(text + crop_and_face_lines(meta));
}

}  // namespace qohdr
