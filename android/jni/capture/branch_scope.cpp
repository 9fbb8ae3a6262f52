/*
 * Wraps the stages of one capture in its bookkeeping: stage times, logs, picture dumps and the
 * early ways out. Constructing a BranchScope starts the clock that is_out_of_time reads, and
 * redirects OpenCV's errors to the log until the scope ends. The two early exits return true when
 * the capture must stop, and leave it to the caller to return. Labels passed to begin_stage
 * restart one shared timer, so stages follow one another and do not nest.
 */
#include "capture/branch_scope.h"

#include "gpu/opencl_resource.h"
#include "image/dump.h"
#include "platform/device.h"
#include "support/branch_codes.h"
#include "support/clock.h"
#include "support/dump_config.h"
#include "support/file.h"
#include "support/log.h"
#include "support/memory_cache.h"
#include "support/text.h"
#include "support/version.h"

namespace qohdr {
namespace {

// OpenCV throws after this returns, whatever the value; the flushes get buffered output out before
// an uncaught exception could end the process.
int opencv_error_handler(int status, const char* function, const char* message, const char* file,
                         int line, void*) {
  HDR_LOGD(
      "==== OpenCV Error: \n====     status = %d\n====     func_name = %s\n====     err_msg = %s\n"
      "====     file_name = %s\n====     line = %d\n",
      status, function, message, file, line);
  std::fflush(stdout);
  std::fflush(stderr);
  return 0;
}

std::string frame_dump_path(const char* name, int index) {
  return format_text("%s%s_%d.jpg", get_dump_prefix(), name, index);
}

}  // namespace

// redirectError hands back the old handler and writes its data through the pointer, so
// previous_data_ must be declared before previous_handler_: initialised later, its nullptr would
// wipe out what was saved.
OpencvErrorLog::OpencvErrorLog()
    : previous_handler_(cv::redirectError(opencv_error_handler, nullptr, &previous_data_)) {
  HDR_LOGD("%s:%d, ", __FILE__, __LINE__);
  HDR_LOGD(" VCS=" QOHDR_VERSION ", abi=arm64-v8a, timestamp=" QOHDR_RELEASE_TIME
           ", so_version=" QOHDR_RELEASE);
}

// Puts back what the constructor found, so overlapping scopes must end in the reverse order of
// their start.
OpencvErrorLog::~OpencvErrorLog() { cv::redirectError(previous_handler_, previous_data_); }

BranchScope::BranchScope(Capture& capture, const BranchNames& names)
    : capture_(capture),
      start_(now_moment()),
      trace_(names.trace),
      total_timer_(names.total_timer) {
  record_implement_branch(capture.debug_info, names.code);
  if (!capture.dump_prefix.empty()) set_dump_prefix(capture.dump_prefix);
}

void BranchScope::log_inputs(const char* name) const {
  HDR_LOGD("LINE:%d, ", __LINE__);
  HDR_LOGD("%s, image_size=%lu, %s\n", name, capture_.images.size(), getVcsVersion());
  for (int i = 0; const cv::Mat& image : capture_.images) {
    HDR_LOGD("input %dth width=%d, height=%d\n", i++, image.cols, image.rows);
  }
}

// Only records the outcome. When it runs on a worker, that must have finished before
// ends_for_lack_of_opencl reads the flag.
void BranchScope::start_opencl() {
  const cv::Size size = capture_.size();
  capture_.opencl_ready =
      OpenclResource::instance().initialize(size.width, size.height, &capture_.args.meta);
}

bool BranchScope::ends_for_lack_of_opencl() {
  if (capture_.opencl_ready) return false;
  // The branch must have set the fallback frame by now.
  capture_.deliver_fallback();
  HDR_LOGE("!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!opencl is not usable!");
  return true;
}

bool BranchScope::is_out_of_time() const {
  const double elapsed = seconds_since(start_);
  HDR_LOGD_ALWAYS("hdr timer %lf\n", elapsed);
  // A capture exactly at its budget goes on. Past it, each call notifies the host again, so the
  // caller should leave at the first true; the fallback is not delivered here.
  if (elapsed <= platform::time_budget_seconds()) return false;
  capture_.args.notify_host();
  ocl_finish();
  return true;
}

void BranchScope::begin_deghosting(int reference) {
  begin_stage(stage::kDeghost);
  HDR_LOGW(4, "images_deghosted  ref = %d \n", reference);
}

void BranchScope::dump_inputs() {
  // Tested before the stage begins, so that a capture without dumps shows no dump stage in its
  // times.
  if (!dump_stages().input) return;
  begin_stage("保存文件input");
  for (int i = 0; i < capture_.frame_count(); ++i) {
    dump_nv12(frame_dump_path("input", i), capture_.images[i], capture_.images_uv[i]);
  }
}

void BranchScope::dump_aligned(const GpuFrames& frames) {
  if (dump_stages().aligned) dump_frames("保存文件aligned", "aligned_local", frames);
}

void BranchScope::dump_deghosted(const GpuFrames& frames) {
  if (dump_stages().deghosted) dump_frames("保存文件deghost", "deghosted", frames);
}

void BranchScope::dump_frames(const char* stage_label, const char* name, const GpuFrames& frames) {
  begin_stage(stage_label);
  for (int i = 0; i < frames.count(); ++i) {
    // Both temporaries live until dump_nv12 returns, which covers its reading of the planes.
    dump_nv12(frame_dump_path(name, i), MappedMat(*frames.y[i]), MappedMat(*frames.uv[i]));
  }
}

void BranchScope::dump_result(const YuvPlanes& result, const char* picture_name) const {
  const std::string prefix = get_dump_prefix();
  if (dump_stages().final_yuv_binary) {
    if (const File file = open_file(prefix + "final.yuv", "wb")) {
      for (const cv::Mat& plane : {result.y, result.uv}) {
        // Writes Y and then UV into one file, passing the row's bytes apart from the stride: 2000
        // elements of two bytes give 4000, however large step is.
        write_rows(file, plane.data, plane.rows, plane.cols * plane.elemSize(), plane.step);
      }
    }
  }
  if (dump_stages().final_img) dump_nv12(prefix + picture_name, result.y, result.uv);
}

void BranchScope::finish() {
  begin_stage(stage::kReleaseCache);
  MyMemPool::instance().memcache_hook();
  // This stage stays open until the scope is destroyed. stage_timer_ is the last member and so
  // goes first, before the total timer, the trace and the error log.
  begin_stage(stage::kTeardown);
}

}  // namespace qohdr
