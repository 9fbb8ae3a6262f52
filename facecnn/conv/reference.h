// Plain scalar convolutions with float scales, in the layouts of conv_kernel.h.
#pragma once

#include "facecnn/conv/conv_kernel.h"

namespace facecnn {

// output = the low 16 bits of trunc(sum·scale + bias)
void ConvInt8Reference(const ConvGeometry& geometry, const int8_t* input, const int8_t* weights,
                       const int16_t* bias, float scale, int16_t* output);

// output = round(sum·scales[channel] + bias), saturated. Prints each value that saturates.
void ConvInt8Im2colReference(const ConvGeometry& geometry, const int8_t* input,
                             const int8_t* weights, const int16_t* bias, const float* scales,
                             int16_t* output);

}  // namespace facecnn
