// One row for each capture mode: its codes in the debug record, and the stages that the driver
// runs. The fusion codes are those that its fusion entry writes.
#include <algorithm>

#include "capture/capture.h"
#include "capture/capture_mode.h"
#include "capture/mode_stages.h"

namespace qohdr {
namespace {

// clang-format off
const CaptureMode kNormal = {
    .names = {"I", "hdrImplement", "hdrImplement ALL"},
    .fusion_codes = {fusion_code::kMain, fusion_code::kFourFrame},
    .has_time_budget = false, .defers_release = true, .tells_host_aligned = true,
    .order_frames = normal_capture::order_frames,
    .choose_reference = normal_capture::choose_reference,
    .align = normal_capture::align,
    .deghost = normal_capture::deghost,
    .fuse = fuse_by<&MyMergeMertens::process>,
    .deliver = normal_capture::deliver};

// Has its own alignment, deghosting and delivery, as kNormal does, but a single fusion code. As
// defers_release is false, run_capture() sets capture.defer_release to false once the fused frame
// is done.
const CaptureMode kV2 = {
    .names = {"I2", "hdrImplement_v2", "hdrImplement_v2 ALL"},
    .fusion_codes = {fusion_code::kV2},
    .has_time_budget = false, .defers_release = false, .tells_host_aligned = true,
    .order_frames = v2_capture::order_frames,
    .choose_reference = v2_capture::choose_reference,
    .align = v2_capture::align,
    .deghost = v2_capture::deghost,
    .fuse = fuse_by<&MyMergeMertens::process_v2>,
    .deliver = v2_capture::deliver};

// The time budget makes run_capture() deliver the fallback frame right after order_frames(), which
// must therefore leave the right frame in capture.fallback. If the time is spent after the
// alignment or after the deghosting, the run ends there and that frame stands. The fusion is not
// timed: once begun, it runs to its end.
const CaptureMode kSelfie = {
    .names = {"IS", "hdrImplement_selfie", "hdrImplement ALL"},
    .fusion_codes = {fusion_code::kSelfie},
    .has_time_budget = true, .defers_release = false, .tells_host_aligned = true,
    .order_frames = selfie_capture::order_frames,
    .choose_reference = selfie_capture::choose_reference,
    .align = selfie_capture::align,
    .deghost = selfie_capture::deghost,
    .fuse = fuse_by<&MyMergeMertens::process_selfie>,
    .deliver = deliver_fused};

// With tells_host_aligned false, run_capture() skips notify_host() after the alignment.
// deliver_fused() writes only the luma; the chroma plane goes to the fusion directly, as
// burst.result().uv.
const CaptureMode kBokeh = {
    .names = {"IB", "hdrImplement_bokeh", "hdrImplement_bokeh ALL"},
    .fusion_codes = {fusion_code::kZeroMinusMinus},
    .has_time_budget = false, .defers_release = false, .tells_host_aligned = false,
    .order_frames = bokeh_capture::order_frames,
    .choose_reference = bokeh_capture::choose_reference,
    .align = bokeh_capture::align,
    .deghost = bokeh_capture::deghost,
    .fuse = fuse_by<&MyMergeMertens::process_0mm>,
    .deliver = deliver_fused};

// defers_release reaches capture.defer_release only after the fusion and the delivery, so a
// capture that ends early, for lack of OpenCL say, does not get the flag from this row.
const CaptureMode kFlash = {
    .names = {"IF", "hdrImplement_flash", "hdrImplement_flash ALL"},
    .fusion_codes = {fusion_code::kFlash},
    .has_time_budget = false, .defers_release = true, .tells_host_aligned = false,
    .order_frames = flash_capture::order_frames,
    .choose_reference = flash_capture::choose_reference,
    .align = flash_capture::align,
    .deghost = flash_capture::deghost,
    .fuse = fuse_by<&MyMergeMertens::process_flash>,
    .deliver = flash_capture::deliver};

// The flash capture under the names of the eye-aware entry, which no driver chooses.
const CaptureMode kFlashWithEyes = {
    .names = {"IFE", "hdrImplement_flash_eyeinfo", "hdrImplement_ll ALL"},
    .fusion_codes = {fusion_code::kFlash},
    .has_time_budget = false, .defers_release = true, .tells_host_aligned = false,
    .order_frames = flash_capture::order_frames_with_eyes,
    .choose_reference = flash_capture::choose_reference,
    .align = flash_capture::align,
    .deghost = flash_capture::deghost,
    .fuse = fuse_by<&MyMergeMertens::process_flash>,
    .deliver = flash_capture::deliver};

// The only row that takes the shared stage for both alignment and delivery. It also has a time
// budget, so its fallback frame is delivered before the reference is chosen.
const CaptureMode kLowLight = {
    .names = {"IL", "hdrImplement_ll", "hdrImplement_ll ALL"},
    .fusion_codes = {fusion_code::kLowLight},
    .has_time_budget = true, .defers_release = false, .tells_host_aligned = true,
    .order_frames = low_light_capture::order_frames,
    .choose_reference = low_light_capture::choose_reference,
    .align = align_by_zoom,
    .deghost = low_light_capture::deghost,
    .fuse = fuse_by<&MyMergeMertens::process_ll>,
    .deliver = deliver_fused};

// Writes the same fusion code as kLowLight, so that code alone does not tell the two modes apart;
// their names do. Without a time budget, no fallback frame goes out in advance and the stages run
// on however long they take.
const CaptureMode kLowLightV2 = {
    .names = {"IL2", "hdrImplement_ll_v2", "hdrImplement_ll_v2 ALL"},
    .fusion_codes = {fusion_code::kLowLight},
    .has_time_budget = false, .defers_release = false, .tells_host_aligned = true,
    .order_frames = low_light_v2_capture::order_frames,
    .choose_reference = low_light_v2_capture::choose_reference,
    .align = low_light_v2_capture::align,
    .deghost = low_light_v2_capture::deghost,
    .fuse = fuse_by<&MyMergeMertens::process_ll_v2>,
    .deliver = low_light_v2_capture::deliver};
// clang-format on

const CaptureMode* const kModes[] = {&kNormal,        &kV2,       &kSelfie,    &kBokeh, &kFlash,
                                     &kFlashWithEyes, &kLowLight, &kLowLightV2};

}  // namespace

// Compares whole codes: "IL" gives kLowLight and never kLowLightV2, whose code is "IL2". An
// unknown code gives nullptr, which the caller has to check. The rows have static storage, so the
// pointer stays valid and nobody frees it.
const CaptureMode* mode_with_code(std::string_view code) {
  const auto found = std::ranges::find(
      kModes, code, [](const CaptureMode* mode) { return std::string_view(mode->names.code); });
  // found points at an element of kModes, which is itself a pointer; the end has to be ruled out
  // before it is read.
  return found != std::end(kModes) ? *found : nullptr;
}

// The entries differ only in the row they pass on. run_capture() keeps the order of the stages the
// same for all of them, so a change to one mode belongs in its row or its stage functions.
void hdrImplement(Capture& capture) { run_capture(capture, kNormal); }
void hdrImplement_v2(Capture& capture) { run_capture(capture, kV2); }
void hdrImplement_selfie(Capture& capture) { run_capture(capture, kSelfie); }
void hdrImplement_bokeh(Capture& capture) { run_capture(capture, kBokeh); }
void hdrImplement_flash(Capture& capture) { run_capture(capture, kFlash); }
// Differs from hdrImplement_flash() only in the names and in order_frames.
void hdrImplement_flash_eyeinfo(Capture& capture) { run_capture(capture, kFlashWithEyes); }
void hdrImplement_ll(Capture& capture) { run_capture(capture, kLowLight); }
void hdrImplement_ll_v2(Capture& capture) { run_capture(capture, kLowLightV2); }

}  // namespace qohdr
