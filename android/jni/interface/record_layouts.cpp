// Hosts and the DSP variant are built apart from this library: these bytes must not move.
#include <qohdr/qohdr.h>

#include <cstddef>

#include "interface/dsp_variant.h"

namespace qohdr {

static_assert(sizeof(HostImage) == 64);
static_assert(offsetof(HostImage, planes) == 16 && offsetof(HostImage, pitches) == 48);
static_assert(offsetof(HostImageList, images) == 8 && offsetof(LowLightInputList, images) == 8);

static_assert(sizeof(QoImageBuffer) == 64);
static_assert(offsetof(QoImageBuffer, Pitch) == 12 && offsetof(QoImageBuffer, Plane) == 32);

static_assert(sizeof(exif_needed_info) == 504);
static_assert(offsetof(exif_needed_info, implement_branch) == 44);
static_assert(offsetof(exif_needed_info, face_num) == 92);
static_assert(offsetof(exif_needed_info, linear_minus) == 152);

static_assert(sizeof(AEInfo) == 688 && offsetof(AEInfo, debug) == 184);
static_assert(sizeof(ExposureBlock) == 1048 && offsetof(ExposureBlock, debug) == 416);

static_assert(sizeof(HDRMetaData) == 512);
static_assert(offsetof(HDRMetaData, zoom) == 36 && offsetof(HDRMetaData, fd) == 68);
static_assert(offsetof(HDRMetaData, cropSize) == 148 && offsetof(HDRMetaData, faces) == 172);

static_assert(sizeof(dsp_info) == 712);
static_assert(offsetof(dsp_info, luxindex) == 116 && offsetof(dsp_info, debug) == 160);
static_assert(offsetof(dsp_info, face_mask) == 664 && offsetof(dsp_info, max_face_area) == 684);

static_assert(sizeof(eye_info) == 84 && sizeof(EyeBlock) == 844);
static_assert(sizeof(ExposureInfo) == 16 && sizeof(GainInfo) == 16 && sizeof(HdrVersion) == 56);

}  // namespace qohdr
