#pragma once

#include <qohdr/qohdr.h>

#include <opencv2/core.hpp>

#include "fusion/collapse/merge_type.h"
#include "fusion/statistics/exposure_statistics.h"
#include "fusion/statistics/face_lock.h"
#include "gpu/cl_image.h"

namespace qohdr {

// Collapses the half-float Laplacian pyramid `cli_pyr`, which has no empty entry, into its entry 0,
// and pulls its coarse levels back into the 8-bit range. `mode` is REAR_CAMERA, FRONT_CAMERA or
// SELFIE_PHASE2.
//
// For the rear camera it also decays dark halos, restores light sources from the darkest exposure
// and matches the tones to the reference. Only then does it read the 8-bit Gaussian pyramids of the
// darkest, the reference and the brightest exposure and of the dark mask, whose entry k + 1 has the
// size of fused entry k. `face` is the face mask, empty without a face. The tone lines that it fits
// go into `debug_info`, as do those of the form below. With `draw_back`, highlights that came out
// above those of a reference clipped nowhere are drawn back towards them; a pipeline that matches
// the collapsed luma's highlights to the reference once more leaves it off, as that match would
// only lift them again, and the gain that matches the tones then bends below the brightest fused
// highlights, as that match cannot bring back what it lifts into white. A rear level above the
// decayed ones whose entry in `bases` is given, the level that its frames' detail stood on, has its
// detail brought to the base it gets, and so has level 0, only beside the whites of
// `brightest_nearby` if that is given (expand_rear_level()).
void oclMergeLaplacePyr_y_blend(const SharedImages& cli_pyr, MergeType mode,
                                const SharedImages& pyr_evm, const SharedImages& pyr_ev0,
                                const SharedImages& pyr_evp, const SharedImages& mask_pyr,
                                const cv::Mat& face, const ExposureStatistics& hist_related_para,
                                Face_relate_para& face_para, bool use_highlight_clip,
                                bool draw_back, exif_needed_info& debug_info,
                                const SharedImages& bases = {},
                                const ClImage* brightest_nearby = nullptr);

// A form for portraits. The rear camera's tones are matched only if there is a face, or the lock
// remembers one; `highlight_on` pulls its range in further and leaves the light sources alone. The
// front camera's range is fitted as the selfie tuning says, and halos around the face are removed
// by `pyr_evm` and its half-float weight map, the first of `dehalo_refs`. No capture calls this;
// its tests do.
void oclMergeLaplacePyr_y_blend(const SharedImages& cli_pyr, MergeType mode,
                                const SharedImages& pyr_evm, const SharedImages& pyr_ev0,
                                const SharedImages& pyr_evp, const SharedImages& mask_pyr,
                                const cv::Mat& face, const ExposureStatistics& statistics,
                                const Face_relate_para& face_para, const SharedImages& dehalo_refs,
                                bool highlight_on, exif_needed_info& debug_info);

}  // namespace qohdr
