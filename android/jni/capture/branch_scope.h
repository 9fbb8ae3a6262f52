// What every capture branch does around its stages: logs, times, dumps, and the way out.
#pragma once

#include <opencv2/core.hpp>

#include "capture/capture.h"
#include "capture/gpu_frames.h"
#include "support/timer.h"

namespace qohdr {

// The stages that the driver times for every capture, as the timer reports them. A mode may time
// steps of its own within them.
namespace stage {
inline constexpr char kPrepare[] = "预处理";
inline constexpr char kStartOpencl[] = "创建CL";
inline constexpr char kPickReference[] = "选参考帧";
inline constexpr char kAlign[] = "对齐";
inline constexpr char kDeghost[] = "deghost";
inline constexpr char kFuse[] = "合并";
inline constexpr char kReleaseCache[] = "销毁内存缓存";
inline constexpr char kTeardown[] = "NULL";
}  // namespace stage

struct BranchNames {
  const char* code;  // for the debug record
  const char* trace;
  const char* total_timer;
};

// Logs OpenCV's errors, on whichever thread, before they are thrown.
class OpencvErrorLog {
 public:
  OpencvErrorLog();
  OpencvErrorLog(const OpencvErrorLog&) = delete;
  OpencvErrorLog& operator=(const OpencvErrorLog&) = delete;
  ~OpencvErrorLog();

 private:
  void* previous_data_ = nullptr;
  cv::ErrorCallback previous_handler_;
};

class BranchScope {
 public:
  BranchScope(Capture& capture, const BranchNames& names);

  void begin_stage(const char* label) { stage_timer_.restart(label); }

  // The count and the sizes of the input frames.
  void log_inputs(const char* name) const;

  // Sets `capture.opencl_ready`. May run on a worker.
  void start_opencl();

  // Without OpenCL the capture ends here: this delivers the fallback frame and returns true.
  bool ends_for_lack_of_opencl();

  // Whether the capture has used up its time. If so, the host is notified and the GPU drained.
  bool is_out_of_time() const;

  void begin_deghosting(int reference);

  // Each writes pictures only while its switch is on.
  void dump_inputs();
  void dump_aligned(const GpuFrames& frames);
  void dump_deghosted(const GpuFrames& frames);
  void dump_result(const YuvPlanes& result, const char* picture_name = "final.jpg") const;

  // The last stages of a capture that ran to its end.
  void finish();

 private:
  void dump_frames(const char* stage_label, const char* name, const GpuFrames& frames);

  Capture& capture_;
  const Moment start_;
  const OpencvErrorLog error_log_;
  const MyTrace trace_;
  const MyTimer total_timer_;
  MyTimer stage_timer_{stage::kPrepare};
};

}  // namespace qohdr
