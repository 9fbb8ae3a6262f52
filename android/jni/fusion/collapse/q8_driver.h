#pragma once

#include <qohdr/qohdr.h>

#include <opencv2/core.hpp>

#include "fusion/collapse/merge_type.h"
#include "fusion/statistics/exposure_statistics.h"
#include "fusion/statistics/face_lock.h"
#include "gpu/cl_image.h"

namespace qohdr {

// oclMergeLaplacePyr_y_blend_Q4V() as tuned for a second device. Its second pass fits the range by
// a line, and only its first restores light sources and removes halos: around a bright face by the
// darkest exposure, and around any person by the second darkest. Entries 0 and 3 of
// `dehalo_ref_images` are those two exposures' half-float weight maps.
// No capture calls this; its tests do.
void oclMergeLaplacePyr_y_blend_Q8(const SharedImages& cli_pyr, MergeType mode,
                                   const SharedImages& pyr_evm, const SharedImages& pyr_evm2,
                                   const SharedImages& pyr_evp, const SharedImages& pyr_ev0,
                                   const cv::Mat& face, Face_relate_para& face_para,
                                   const cv::Mat& dark_mask,
                                   const ExposureStatistics& hist_related_para,
                                   const SharedImages& dehalo_ref_images,
                                   exif_needed_info& debug_info);

}  // namespace qohdr
