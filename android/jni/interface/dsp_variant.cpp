#include "interface/dsp_variant.h"

#include <dlfcn.h>

#include <algorithm>

#include "platform/device.h"
#include "support/file.h"
#include "support/log.h"

namespace qohdr {
namespace {

constexpr char kLibrary[] = "/vendor/lib64/libzur_urir_udozazo_zuvuz_cdsp.so";
constexpr int kMaxFrames = 3;
constexpr float kProcessValue = -20;

using InitEntry = int(void*, int, int);
using UninitEntry = int(void*);
using ProcessEntry = int64_t(void*, HostImageList*, void*, HostImage*, FlushCallback, void*,
                             dsp_info*, float);

HostImage without_format(HostImage image) {
  image.format = 0;
  return image;
}

}  // namespace

bool wants_dsp(const HDRMetaData& meta) {
  return meta.fd[0] != 0 && meta.config.hdr_type == QOAI_HDR_NORMAL && !meta.is_selfie();
}

void DspVariant::Closer::operator()(void* library) const { dlclose(library); }

template <typename Function>
Function* DspVariant::entry(const char* name) const {
  return reinterpret_cast<Function*>(dlsym(library_.get(), name));
}

void DspVariant::load(void* handle, int mode, int type) {
  if (library_) return;
  const std::string path = platform::device_path(kLibrary);
  // The loader would wait on a pipe for ever.
  if (!is_regular_file(path)) {
    HDR_LOGD_ALWAYS("qohdr, QVR_HDR_Init-QVR_HDR_Init_cdsp dlopen result:%s is no regular file",
                    path.c_str());
    return;
  }
  library_.reset(dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL));
  if (!library_) {
    HDR_LOGD_ALWAYS("qohdr, QVR_HDR_Init-QVR_HDR_Init_cdsp dlopen result:%s", dlerror());
    return;
  }
  HDR_LOGFILE("qohdr, QVR_HDR_Init-QVR_HDR_Init_cdsp.\n");
  const auto init = entry<InitEntry>("QVR_HDR_Init_cdsp");
  if (init && init(handle, mode, type) != 0) HDR_LOGFILE("qohdr, QVR_HDR_Init_cdsp fail.\n");
  HDR_LOGFILE("qohdr, QVR_HDR_Init_cdsp end.\n");
}

void DspVariant::unload(void* handle) {
  if (!library_) return;
  HDR_LOGFILE("qohdr, QVR_HDR_Uninit-QVR_HDR_Uninit_cdsp.\n");
  const auto uninit = entry<UninitEntry>("QVR_HDR_Uninit_cdsp");
  if (uninit && uninit(handle) != 0) HDR_LOGFILE("qohdr, QVR_HDR_Uninit_cdsp fail.\n");
  library_.reset();
  HDR_LOGFILE("qohdr, QVR_HDR_Uninit-QVR_HDR_Uninit_cdsp end.\n");
}

std::optional<int64_t> DspVariant::process(const DspRequest& request, dsp_info& info) const {
  if (!library_) {
    HDR_LOGFILE("qohdr, QVR_HDR_Process-QVR_HDR_Process_cdsp gLibHandle == NULL");
    return std::nullopt;
  }
  const auto process = entry<ProcessEntry>("QVR_HDR_Process_cdsp");
  if (!process) {
    HDR_LOGFILE("qohdr, QVR_HDR_Process_cdsp is null.\n");
    return std::nullopt;
  }

  HostImageList inputs = {};
  inputs.count = request.inputs.count;
  for (int i = 0; i < std::min(inputs.count, kMaxFrames); ++i) {
    inputs.images[i] = without_format(request.inputs.images[i]);
  }
  HostImage output = without_format(request.output);
  return process(request.handle, &inputs, request.dsp_param, &output, request.callback,
                 request.callback_ctx, &info, kProcessValue);
}

}  // namespace qohdr
