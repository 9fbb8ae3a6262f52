#include "interface/capture_dumps.h"

#include "interface/capture_names.h"
#include "interface/frame_file.h"
#include "interface/frame_views.h"
#include "platform/device.h"
#include "support/capture_state.h"
#include "support/clock.h"
#include "support/log.h"
#include "support/properties.h"
#include "support/text.h"
#include "support/version.h"

#define LOG_DUMP(...) \
  HDR_LOGD_ALWAYS("qohdr, In QVR_HDR_Process or QVR_LLHDR_Process, " __VA_ARGS__)

namespace qohdr {
namespace {

std::string stamped_path() {
  return platform::device_path("/data/vendor/camera/IMG_") + local_time_text("%Y%m%d%H%M%S");
}

bool dumps_frames() {
  const std::string value = property_get(kDumpProperty, "0");
  HDR_LOGD_ALWAYS("QVR_HDR_Process, qoaihdrDump=%s", value.c_str());
  return leading_integer(value) >= 1;
}

void write_frame(const File& file, const QoImageBuffer& frame) {
  if (!has_sound_geometry(frame)) {
    LOG_DUMP("invalid width or height\n");
  } else if (has_planes(frame)) {
    write_packed_frame(file, frame);
  }
}

template <typename Number>
std::string line(const char* label, Number value) {
  return format_text("%s: %s\n", label, std::to_string(value).c_str());
}

std::string exposure_lines() {
  constexpr int kLines = 4;
  std::string text;
  for (int i = 0; i < kLines; ++i) {
    text += format_text("ev: %d linearGain:%f expTime:%lu sensitivity:%f\n", qohdr_EV[i],
                        qohdr_LinearGain[i], static_cast<uint64_t>(qohdr_ExposureTime[i]),
                        qohdr_SensitivityInput[i]);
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

void dumpProcessInput(std::span<const QoImageBuffer> inputs) {
  if (!dumps_frames()) return;
  const std::string stem = stamped_path();
  for (int i = 0; i < std::ssize(inputs); ++i) {
    const QoImageBuffer& frame = inputs[i];
    const std::string name =
        format_text("_qoaiHdrDumpInAlgo_input_%d_%dx%d_ev[%d].yuv", i, frame.width, frame.height,
                    i < kExposureSlots ? qohdr_EV[i] : 0);
    const File file = open_file(stem + name, "wb");
    if (!file) {
      LOG_DUMP("invalid input dump dir!\n");
      return;
    }
    LOG_DUMP("width = %d, height = %d, frameNo = %d, stride0 = %d, stride1 = %d\n", frame.width,
             frame.height, i, frame.Pitch[0], frame.Pitch[1]);
    write_frame(file, frame);
  }
}

void dumpProcessOutput(int input_count, const QoImageBuffer& output) {
  if (input_count < 2) LOG_DUMP("invalid number of images!\n");
  if (!dumps_frames()) return;
  const std::string name =
      format_text("_qoaiHdrDumpInAlgo_output_%dx%d.yuv", output.width, output.height);
  const File file = open_file(stamped_path() + name, "wb");
  if (!file) {
    LOG_DUMP("invalid output dump dir!\n");
    return;
  }
  LOG_DUMP("width = %d, height = %d, stride0 = %d, stride1 = %d\n", output.width, output.height,
           output.Pitch[0], output.Pitch[1]);
  write_frame(file, output);
}

void writeProcessMetaText(const HDRMetaData& meta, const AEInfo* exposure) {
  std::string text = exposure_lines() + "version: VCS=" QOHDR_VERSION "\n";
  text += line("camera_id", meta.config.camera_id) + line("hdr_type", meta.config.hdr_type);
  text += line("zoom", meta.zoom) + line("rotate", rotation_of(meta));
  if (exposure) text += line("lux_index", exposure->scene.lux_index);
  write_meta_text(text + crop_and_face_lines(meta));
}

void writeDriverMetaText(const HDRMetaData& meta, const ExposureBlock* exposure, int rotation) {
  const uint8_t camera = meta.config.camera_id, type = meta.config.hdr_type;
  std::string text = exposure_lines();
  text += format_text("camera_id: %d %s\n", camera, camera_id_name(camera).c_str());
  text += format_text("hdr_type: %d %s\n", type, hdr_type_name(type).c_str());
  text += line("zoom", meta.zoom) + line("rotate", rotation);
  text += line("luxIndex", exposure ? exposure->scene.lux_index : -1.f);
  text += debug_record_lines(*get_hdr_debug_info());
  text += exposure ? line("real drc", exposure->scene.drc_gain) : line("real drc", -1);
  write_meta_text(text + crop_and_face_lines(meta));
}

}  // namespace qohdr
