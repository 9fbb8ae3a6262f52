// The build options of a window program that steps its taps by DILATION_H rows and DILATION_W
// columns (programs/common.h).
#pragma once

#include "vexa/ops/common/conv_pool_2d_util.h"
#include "vexa/runtimes/opencl/core/build_options.h"

namespace vexa::ops::opencl {

// An axis without dilation adds nothing, so that a window of neighbours builds as it always has.
inline BuildOptions WithDilations(BuildOptions options, HeightWidth dilations) {
  if (dilations.height != 1) options.Define("DILATION_H", dilations.height);
  if (dilations.width != 1) options.Define("DILATION_W", dilations.width);
  return options;
}

}  // namespace vexa::ops::opencl
