// The capture driver: wraps the host's frames, runs one branch and reports.
#include "interface/capture_driver.h"

#include <algorithm>
#include <mutex>
#include <optional>

#include "interface/branch_choice.h"
#include "interface/capture_dumps.h"
#include "interface/capture_names.h"
#include "interface/capture_session.h"
#include "interface/frame_views.h"
#include "interface/front_depurple.h"
#include "interface/low_light_evs.h"
#include "interface/meta_text.h"
#include "interface/results.h"
#include "interface/run_summary.h"
#include "interface/tuning_file.h"
#include "support/clock.h"
#include "support/properties.h"
#include "support/timer.h"
#include "support/version.h"

namespace qohdr {
namespace {

std::mutex gFinalizeMutex;

// The arguments of both drivers.
struct Request {
  Driver driver;
  const void* inputs;
  int count;
  void* output;
  int rotation;
  const void* exposure_block;
  HdrImplementArgs args;
  const _tag_ARC_FACEINFO* face_info = nullptr;
  std::optional<ExposureReports> reports = {};  // else the session takes those filed until then

  const char* name() const {
    return driver == Driver::kPlain ? "nightProcess" : "nightProcess_eyeinfo";
  }
  std::span<const QoImageBuffer> frames() const {
    return {static_cast<const QoImageBuffer*>(inputs), static_cast<size_t>(count)};
  }
  const QoImageBuffer& output_frame() const { return *static_cast<const QoImageBuffer*>(output); }

  // The host hands it over as constant, and expects the debug record in it all the same.
  ExposureBlock* exposure() const {
    return static_cast<ExposureBlock*>(const_cast<void*>(exposure_block));
  }

  bool is_sound() const {
    return inputs && output && count >= 1 && is_sound_request(frames(), output_frame());
  }
};

// Until the branch has chosen its reference: the frame that was reported nearest to EV 0.
int best_exposed_frame(const ExposureReports& reports, int count) {
  const auto reported = std::span(reports.ev).first(std::min(count, 3));
  const auto distance = [](int64_t ev) { return std::abs(ev); };
  return static_cast<int>(std::ranges::min_element(reported, {}, distance) - reported.begin());
}

Capture wrap_inputs(const Request& request, const ExposureReports& reports) {
  Capture capture;
  capture.output = to_planes(request.output_frame());
  for (const QoImageBuffer& frame : request.frames()) {
    YuvPlanes planes = to_planes(frame);
    // A frame that the host wants the photograph written over is copied first: a capture with a
    // time budget delivers its fallback frame before it has read the others.
    if (shares_memory(planes, capture.output)) planes = {planes.y.clone(), planes.uv.clone()};
    capture.images.push_back(planes.y);
    capture.images_uv.push_back(planes.uv);
  }
  capture.fallback = capture.frame(best_exposed_frame(reports, request.count));
  if (const ExposureBlock* exposure = request.exposure()) {
    capture.lux_index = exposure->scene.lux_index;
    capture.denoise_level = exposure->scene.denoise_level;
  }
  capture.rotate = request.rotation;
  capture.host_faces = request.face_info;
  capture.args = request.args;
  capture.args.meta.nface = static_cast<int>(faces_of(request.args.meta).size());
  return capture;
}

Branch prepare_branch(const Request& request) {
  const HDRMetaData& meta = request.args.meta;
  HDR_LOGD("HDR hdr_type: %d\n", meta.config.hdr_type);
  // The eye-aware driver reads no tuning file, and takes the dump switches of the one held now.
  if (request.driver == Driver::kPlain) {
    load_tuning_if_due();
  } else {
    install_dump_switches();
  }
  return choose_branch(meta, request.count, property_get("ro.build.product", ""), request.driver);
}

// The meta text gives the EVs in the order that the capture left its frames in, and the rest of
// the reports as the host filed them.
void write_meta_text_if_asked(const Request& request, const ExposureReports& filed,
                              const Capture& capture) {
  { const std::lock_guard wait_for_finalize(gFinalizeMutex); }
  if (property_get_int(kDumpProperty) != 0) {
    ExposureReports reports = filed;
    reports.ev = capture.exposures.ev;
    writeDriverMetaText(request.args.meta, request.exposure(), request.rotation, reports,
                        capture.debug_info);
  }
}

int drive(const Request& request) {
  CaptureSession session(request.reports);
  const MyTrace trace(request.name());
  const MyTimer total_timer(getVcsVersion());
  MyTimer timer("init config");
  property_get(kLowLightEvProperty, "errorEv");  // for the log
  if (!request.is_sound()) return kFailed;

  timer.restart("memoryManager construct");
  const QoImageBuffer& first = request.frames()[0];
  HDR_LOGD("%s, stride=%d, width=%d\n", request.name(), first.Pitch[0], first.width);

  timer.restart("init input data");
  Capture capture = wrap_inputs(request, session.exposures());

  timer.restart("handle data");
  const HDRMetaData::Config config = request.args.meta.config;
  HDR_LOGD("hdr type: %d\n", config.hdr_type);
  const Moment start = now_moment();
  const bool succeeded = session.run([&] { return prepare_branch(request); }, capture);
  if (request.exposure()) request.exposure()->debug = capture.debug_info;

  timer.restart("print log");
  draw_run_summary(request.output_frame(),
                   capture_summary(config.hdr_type == QOAI_HDR_LOWLIGHT, seconds_since(start),
                                   capture.exposures.ev),
                   request.rotation, camera_summary_name(config.camera_id));

  timer.restart("return");
  if (request.driver == Driver::kPlain) {
    write_meta_text_if_asked(request, session.exposures(), capture);
  }
  return succeeded ? kDone : kFailed;
}

// A capture that the host asked for by an exported driver, under that driver's name.
int drive_exported(const Request& request) {
  return exported_entry(request.name(), [&] { return drive(request); });
}

}  // namespace

int run_night_process(const ExposureReports& reports, const void* inputs, int count, void* output,
                      int rotation, const void* exposure_block, const HDRMetaData& meta,
                      FlushCallback callback, void* callback_ctx) {
  return catching("nightProcess", [&] {
    return drive({.driver = Driver::kPlain,
                  .inputs = inputs,
                  .count = count,
                  .output = output,
                  .rotation = rotation,
                  .exposure_block = exposure_block,
                  .args = {.meta = meta,
                           .callback = callback,
                           .callback_ctx = callback_ctx,
                           .host_function = {}},
                  .reports = reports});
  });
}

}  // namespace qohdr

using namespace qohdr;

int nightProcess(const void* inputs, int count, void* output, int rotation, long,
                 const void* exposure_block, const HDRMetaData& meta, FlushCallback callback,
                 void* callback_ctx, std::function<void()> host_function) {
  HdrImplementArgs args = {meta, callback, callback_ctx, std::move(host_function)};
  return drive_exported(
      {Driver::kPlain, inputs, count, output, rotation, exposure_block, std::move(args)});
}

int nightProcess_eyeinfo(const void* inputs, int count, void* output, int rotation, long,
                         const void* exposure_block, const HDRMetaData& meta,
                         _tag_ARC_FACEINFO* face_info, const eye_info*, FlushCallback callback,
                         void* callback_ctx, std::function<void()> host_function) {
  HdrImplementArgs args = {meta, callback, callback_ctx, std::move(host_function)};
  return drive_exported({Driver::kEyeAware, inputs, count, output, rotation, exposure_block,
                         std::move(args), face_info});
}

int finalizeHDR() {
  return exported_entry(__func__, [] {
    {
      const std::lock_guard lock(gFinalizeMutex);
      reload_tuning_next_time();
      finalize_front_depurple();
    }
    hdr_finalize();
    CaptureSession::shut_down_gpu_if_idle();
    return kDone;
  });
}
