// What every program starts with. Each .cl file of this folder is a program of its own; nothing is
// #included. core/opencl_kernel.h is the host's side, and core/opencl_util.h has the layouts.
//
//   kernel void negate(IMAGE_KERNEL_3D, read_only image2d_t input, write_only image2d_t output) {
//     if (SURPLUS_3D) return;
//     const int x = get_global_id(0) * global_size1 + get_global_id(1);
//     const int y = get_global_id(2);
//     WRITE_PIXEL(output, x, y, -read_pixel(input, x, y));
//   }
//
// A kernel's name is a macro for its symbol, so nothing else may bear it. It is defined only for
// the kernel that is being built: `#ifdef name` spares the compiler a program's other kernels.
// Warnings are errors, and arithmetic is relaxed: do not count on infinities or NaNs.

#define INLINE static inline __attribute__((unused, overloadable))

#define PASTE_TOKENS(a, b) a##b
#define PASTE(a, b) PASTE_TOKENS(a, b)

INLINE int round_up_div4(int values) { return (values + 3) >> 2; }

// ---- The parameters that a kernel starts with ----

// A function that calls WRITE_PIXEL starts its parameters with IMAGE_CHECK_PARAMS and is called
// with IMAGE_CHECK_ARGS; likewise BUFFER_CHECK_ for the STORE macros. No comma follows any of them.
#ifdef OUT_OF_RANGE_CHECK
#define IMAGE_CHECK_PARAMS global int *oorc_flag,
#define IMAGE_CHECK_ARGS oorc_flag,
#define BUFFER_CHECK_PARAMS global int *oorc_flag, int oorc_bound,
#define BUFFER_CHECK_ARGS oorc_flag, oorc_bound,
#define REPORT_UNLESS(in_range) (!(in_range) && (*oorc_flag = 1))
#else
#define IMAGE_CHECK_PARAMS
#define IMAGE_CHECK_ARGS
#define BUFFER_CHECK_PARAMS
#define BUFFER_CHECK_ARGS
#define REPORT_UNLESS(in_range) false
#endif

#define IMAGE_KERNEL_2D IMAGE_CHECK_PARAMS int global_size0, int global_size1
#define IMAGE_KERNEL_3D IMAGE_KERNEL_2D, int global_size2
#define BUFFER_KERNEL_1D BUFFER_CHECK_PARAMS int global_size0
#define BUFFER_KERNEL_2D BUFFER_KERNEL_1D, int global_size1
#define BUFFER_KERNEL_3D BUFFER_KERNEL_2D, int global_size2

// True for a work item that only fills up its work group. It must write nothing, but it must reach
// every barrier. A launch may come in pieces, so use global_sizeN and never get_global_size().
#ifdef NON_UNIFORM_WORK_GROUP
#define SURPLUS_ALONG(axis) false
#else
#define SURPLUS_ALONG(axis) ((int)get_global_id(axis) >= global_size##axis)
#endif
#define SURPLUS_1D SURPLUS_ALONG(0)
#define SURPLUS_2D (SURPLUS_ALONG(0) || SURPLUS_ALONG(1))
#define SURPLUS_3D (SURPLUS_2D || SURPLUS_ALONG(2))

// ---- Images ----

// `real4` is what pixels are read as: float4, whatever the image stores, unless DATA_TYPE is half
// and the device can compute in it. A program that is only built for float may say float4.
#define IS_HALF_half 1
#if defined(CMD_DATA_TYPE) && defined(cl_khr_fp16) && PASTE(IS_HALF_, DATA_TYPE)
#pragma OPENCL EXTENSION cl_khr_fp16 : enable
typedef half real;
typedef half4 real4;
#define READ_IMAGE read_imageh
#define WRITE_IMAGE write_imageh
#define convert_real4 convert_half4
#else
typedef float real;
typedef float4 real4;
#define READ_IMAGE read_imagef
#define WRITE_IMAGE write_imagef
#define convert_real4 convert_float4
#endif

constant sampler_t kZeroBorder =
    CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP | CLK_FILTER_NEAREST;

// A coordinate that reads as zeros. Past a tensor's far edges lies no such thing.
#define NOWHERE (-1)

INLINE real4 read_pixel(read_only image2d_t image, int x, int y) {
  return READ_IMAGE(image, kZeroBorder, (int2)(x, y));
}

// Whether position `at` lies in a run of `size`.
INLINE bool inside(int at, int size) { return (uint)at < (uint)size; }

// The coordinate of position `at` in a run of `size` pixels from `first`, or NOWHERE outside it:
// read_pixel(input, within(cb * width, w, width), within(n * height, h, height)) pads with zeros.
INLINE int within(int first, int at, int size) { return inside(at, size) ? first + at : NOWHERE; }

#define WRITE_PIXEL(image, x, y, value)                                              \
  do {                                                                               \
    const int2 written_at = (int2)(x, y);                                            \
    if (!REPORT_UNLESS(all(written_at >= 0 && written_at < get_image_dim(image)))) { \
      WRITE_IMAGE(image, written_at, value);                                         \
    }                                                                                \
  } while (false)

// The first `count` lanes, and `rest` in the others. With count = channels - 4 * cb this takes the
// padding out of a sum, or keeps it finite in an output.
INLINE float4 first_lanes(float4 value, int count, float rest) {
  return select((float4)rest, value, (int4)(0, 1, 2, 3) < count);
}

INLINE float sum_of_lanes(float4 v) { return (v.x + v.y) + (v.z + v.w); }
INLINE float max_of_lanes(float4 v) { return fmax(fmax(v.x, v.y), fmax(v.z, v.w)); }
INLINE float lane(float4 v, int index) {
  return index == 0 ? v.x : index == 1 ? v.y : index == 2 ? v.z : v.w;
}

// ---- Moving values between pixels ----

INLINE real read_lane(read_only image2d_t image, int x, int y, int index) {
  return (real)lane(convert_float4(read_pixel(image, x, y)), index);
}

// One value of an activation that is `width` wide.
INLINE real read_channel(read_only image2d_t image, int channel, int width, int x, int row) {
  return read_lane(image, channel / 4 * width + x, row, channel % 4);
}

// Lane j of pixel i changes places with lane i of pixel j.
INLINE void transpose_square(real4* pixels) {
  const real4 a = pixels[0], b = pixels[1], c = pixels[2], d = pixels[3];
  pixels[0] = (real4)(a.x, b.x, c.x, d.x);
  pixels[1] = (real4)(a.y, b.y, c.y, d.y);
  pixels[2] = (real4)(a.z, b.z, c.z, d.z);
  pixels[3] = (real4)(a.w, b.w, c.w, d.w);
}

// How N images with margins are dealt out into interleaved tiles, which follow each other in the
// batch: tiles((dy * step_x + dx) * N + n, y, x) is
// images(n, y * step_y + dy - top, x * step_x + dx - left).
#define TILING_PARAMS \
  int step_y, int step_x, int top, int left, int entries, int height, int width, int tile_height
#define TILING_ARGS step_y, step_x, top, left, entries, height, width, tile_height

// The images' pixel for the work item (channel block, x, row) of the tiles. In a margin one of its
// coordinates is NOWHERE.
INLINE int2 untiled_pixel(TILING_PARAMS) {
  const int tile = (int)get_global_id(2) / tile_height;
  const int place = tile / entries;
  const int y = (int)get_global_id(2) % tile_height * step_y + place / step_x - top;
  const int x = (int)get_global_id(1) * step_x + place % step_x - left;
  return (int2)(within(get_global_id(0) * width, x, width),
                within(tile % entries * height, y, height));
}

// ---- Buffers ----

// Elements of any type are loaded as float and stored from float. Indices count elements.
INLINE float load(global const half* buffer, int index) { return vload_half(index, buffer); }
INLINE float4 load4(global const half* buffer, int index) { return vload_half4(0, buffer + index); }
INLINE void store(global half* buffer, int index, float value) {
  vstore_half(value, index, buffer);
}
INLINE void store4(global half* buffer, int index, float4 value) {
  vstore_half4(value, 0, buffer + index);
}

#define DEFINE_PLAIN_ACCESS(T, convert_one, convert_four)                        \
  INLINE float load(global const T* buffer, int index) { return buffer[index]; } \
  INLINE float4 load4(global const T* buffer, int index) {                       \
    return convert_float4(vload4(0, buffer + index));                            \
  }                                                                              \
  INLINE void store(global T* buffer, int index, float value) {                  \
    buffer[index] = convert_one(value);                                          \
  }                                                                              \
  INLINE void store4(global T* buffer, int index, float4 value) {                \
    vstore4(convert_four(value), 0, buffer + index);                             \
  }
DEFINE_PLAIN_ACCESS(float, convert_float, convert_float4)
DEFINE_PLAIN_ACCESS(uchar, convert_uchar_sat_rte, convert_uchar4_sat_rte)
DEFINE_PLAIN_ACCESS(ushort, convert_ushort_sat_rte, convert_ushort4_sat_rte)

// Up to four elements, `stride` apart. Lanes from `count` on are not touched, and load as 0.
#define DEFINE_LANE_ACCESS(T)                                                                 \
  INLINE float4 load_lanes(global const T* buffer, int first, int stride, int count) {        \
    if (stride == 1 && count >= 4) return load4(buffer, first);                               \
    return (float4)(count > 0 ? load(buffer, first) : 0.f,                                    \
                    count > 1 ? load(buffer, first + stride) : 0.f,                           \
                    count > 2 ? load(buffer, first + 2 * stride) : 0.f,                       \
                    count > 3 ? load(buffer, first + 3 * stride) : 0.f);                      \
  }                                                                                           \
  INLINE void store_lanes(global T* buffer, int first, int stride, int count, float4 value) { \
    if (stride == 1 && count >= 4) {                                                          \
      store4(buffer, first, value);                                                           \
      return;                                                                                 \
    }                                                                                         \
    if (count > 0) store(buffer, first, value.x);                                             \
    if (count > 1) store(buffer, first + stride, value.y);                                    \
    if (count > 2) store(buffer, first + 2 * stride, value.z);                                \
    if (count > 3) store(buffer, first + 3 * stride, value.w);                                \
  }
DEFINE_LANE_ACCESS(half)
DEFINE_LANE_ACCESS(float)
DEFINE_LANE_ACCESS(uchar)
DEFINE_LANE_ACCESS(ushort)

// The stores of a BUFFER_KERNEL into its output.
#define STORE_LANES(buffer, first, stride, count, value)                                         \
  do {                                                                                           \
    if (!REPORT_UNLESS((first) >= 0 && (first) + (min(4, count) - 1) * (stride) < oorc_bound)) { \
      store_lanes(buffer, first, stride, count, value);                                          \
    }                                                                                            \
  } while (false)
#define STORE4(buffer, index, value) STORE_LANES(buffer, index, 1, 4, value)
#define STORE(buffer, index, value) STORE_LANES(buffer, index, 1, 1, (float4)(value))

// ---- Bias and activation ----

// A parameter that only exists with -DBIAS, such as `IF_BIAS(read_only image2d_t bias) int next`.
#ifdef BIAS
#define IF_BIAS(parameter) parameter,
#define BIAS_OR_ZERO(expression) (expression)
#else
#define IF_BIAS(parameter)
#define BIAS_OR_ZERO(expression) ((float4)0.f)
#endif

// The activation that a USE_ macro names, or none. `slope` is the coefficient of LEAKYRELU and ELU,
// and the channels' alphas of PRELU.
INLINE float4 activate(float4 x, float max_limit, float4 slope) {
#if defined(USE_RELU)
  return fmax(x, 0.f);
#elif defined(USE_RELUX)
  return fmin(fmax(x, 0.f), max_limit);
#elif defined(USE_PRELU) || defined(USE_LEAKYRELU)
  return fmax(x, 0.f) + slope * fmin(x, 0.f);
#elif defined(USE_TANH)
  return tanh(clamp(x, -10.f, 10.f));  // a relaxed tanh may overflow where it is 1 anyway
#elif defined(USE_SIGMOID)
  return 1.f / (1.f + exp(fmin(-x, 80.f)));
#elif defined(USE_ELU)
  return fmax(x, 0.f) + slope * (exp(fmin(x, 0.f)) - 1.f);
#else
  return x;
#endif
}

INLINE float4 activate(float4 x, float max_limit, float slope) {
  return activate(x, max_limit, (float4)slope);
}

// ---- Convolutions ----

// What a convolution of images takes after its work sizes.
#define IMAGE_CONV_PARAMS                                                                         \
  read_only image2d_t input, read_only image2d_t filter,                                          \
      IF_BIAS(read_only image2d_t bias) write_only image2d_t output, float max_limit,             \
      float activation_coefficient, int in_height, int in_width, int in_channels, int out_height, \
      int out_width

// Declares `count` sums that start from the bias of a channel block.
#define START_SUMS(sums, count, block)                           \
  const float4 start = BIAS_OR_ZERO(read_pixel(bias, block, 0)); \
  float4 sums[count];                                            \
  _Pragma("unroll") for (int i = 0; i < count; ++i) sums[i] = start

// Activates the sums and writes them to the columns x, x + step, ... as far as the output has them.
#define WRITE_SUMS(sums, count, block, x, step, row)                     \
  _Pragma("unroll") for (int i = 0; i < count; ++i) {                    \
    if ((x) + i * (step) < out_width) {                                  \
      WRITE_PIXEL(output, (block)*out_width + (x) + i * (step), row,     \
                  activate(sums[i], max_limit, activation_coefficient)); \
    }                                                                    \
  }

// What a convolution of buffers takes after its work sizes. Its input holds the padding, whole
// channel blocks, and all columns that the last work item of a row reads.
#define BUFFER_CONV_PARAMS                                                                        \
  global const IN_DATA_TYPE *input, global const IN_DATA_TYPE *filter,                            \
      IF_BIAS(global const IN_DATA_TYPE*bias) global DATA_TYPE *output, float max_limit,          \
      float activation_coefficient, int in_height, int in_width, int in_channels, int out_height, \
      int out_width, int out_channels, int stride_h, int stride_w

// Its work items are (x / count * channel blocks + channel block, row). This declares the first
// `channel` and column `x` of one, the element `corner` at which its first window starts, and its
// sums.
#define START_BUFFER_SUMS(sums, count)                                                     \
  const int channel = (int)get_global_id(0) % round_up_div4(out_channels) * 4;             \
  const int x = (int)get_global_id(0) / round_up_div4(out_channels) * count;               \
  const int row = get_global_id(1);                                                        \
  const int in_row = row / out_height * in_height + row % out_height * stride_h;           \
  const int corner = (in_row * in_width + x * stride_w) * in_channels;                     \
  const float4 start = BIAS_OR_ZERO(load_lanes(bias, channel, 1, out_channels - channel)); \
  float4 sums[count];                                                                      \
  _Pragma("unroll") for (int i = 0; i < count; ++i) sums[i] = start

#define STORE_SUMS(sums, count)                                                                  \
  _Pragma("unroll") for (int i = 0; i < count; ++i) {                                            \
    if (x + i < out_width) {                                                                     \
      STORE_LANES(output, (row * out_width + x + i) * out_channels + channel, 1,                 \
                  out_channels - channel, activate(sums[i], max_limit, activation_coefficient)); \
    }                                                                                            \
  }

// The weights from each of four input channels to four output channels.
typedef struct {
  float4 from_x, from_y, from_z, from_w;
} FilterBlock;

// From row `y` of a CONV2D_FILTER image. Channels that the input lacks weigh nothing.
INLINE FilterBlock read_filter_block(read_only image2d_t filter, int in_block, int in_channels,
                                     int y) {
  const int first = 4 * in_block;
  return (FilterBlock){convert_float4(read_pixel(filter, first, y)),
                       convert_float4(read_pixel(filter, within(0, first + 1, in_channels), y)),
                       convert_float4(read_pixel(filter, within(0, first + 2, in_channels), y)),
                       convert_float4(read_pixel(filter, within(0, first + 3, in_channels), y))};
}

#define LOAD_FILTER_BLOCK(filter, index)                                                       \
  ((FilterBlock){load4(filter, index), load4(filter, (index) + 4), load4(filter, (index) + 8), \
                 load4(filter, (index) + 12)})

INLINE float4 weigh(float4 in, FilterBlock weights) {
  return in.x * weights.from_x + in.y * weights.from_y + in.z * weights.from_z +
         in.w * weights.from_w;
}

// Five output pixels of a transposed convolution that lie a stride apart. They meet the same filter
// taps, over neighbouring columns of the input.
typedef struct {
  int x;        // of the first
  int2 source;  // the last input pixel that reaches it
  int2 tap;     // by which that does
} DeconvRun;

INLINE DeconvRun deconv_run(int index, int y, int2 strides, int2 crop) {
  const int x = index / strides.x * 5 * strides.x + index % strides.x;
  const int2 uncropped = (int2)(x, y) + crop;
  return (DeconvRun){x, uncropped / strides, uncropped % strides};
}

// ---- Windows ----

// How far apart the taps of a window lie, as (x, y): DILATION_W columns and DILATION_H rows where
// a program is built with them, and else 1.
#ifndef DILATION_H
#define DILATION_H 1
#endif
#ifndef DILATION_W
#define DILATION_W 1
#endif
#define DILATIONS ((int2)(DILATION_W, DILATION_H))

// The taps of a window that lie inside the input, as (x, y): those from `begin`, DILATIONS apart,
// that come before `end`. There are `taps` of them along each axis.
typedef struct {
  int2 begin, end, taps;
} Window;

// The window of `size` taps whose first tap is at `corner`, which may lie in the padding.
INLINE Window window_inside(int2 corner, int2 size, int2 in_size) {
  const int2 step = DILATIONS;
  const int2 first = max(step - 1 - corner, (int2)0) / step;  // the taps before the input
  const int2 last = max(first, min(size, max(in_size - corner + step - 1, (int2)0) / step));
  return (Window){corner + first * step, corner + last * step, last - first};
}

// ---- Pooling ----

// A maximum, or with POOL_AVG a mean.
#ifdef POOL_AVG
#define POOL_START 0.f
INLINE float4 pool_take(float4 sum, float4 value) { return sum + value; }
INLINE float4 pool_finish(float4 sum, Window window) {
  return sum / (float)max(window.taps.x * window.taps.y, 1);
}
#else
#define POOL_START (-FLT_MAX)
// What a window without taps gives: the lowest finite value of the output, which for a half is
// not the lowest float.
#if PASTE(IS_HALF_, DATA_TYPE)
#define POOL_EMPTY_WINDOW (-65504.f)
#else
#define POOL_EMPTY_WINDOW POOL_START
#endif
INLINE float4 pool_take(float4 largest, float4 value) { return fmax(largest, value); }
INLINE float4 pool_finish(float4 largest, Window window) {
  return window.taps.x * window.taps.y > 0 ? largest : (float4)POOL_EMPTY_WINDOW;
}
#endif

// ---- Resizing ----

// A work item makes one pixel: (channel block, x, row). The scales are source samples per output
// sample.
#define RESIZE_PARAMS                                                                          \
  IMAGE_KERNEL_3D, read_only image2d_t input, write_only image2d_t output, float height_scale, \
      float width_scale, int in_height, int in_width, int out_height

// Where output sample `index` lies in the source of an interpolation, by the CT_MODE.
INLINE float source_coordinate(int index, int out_size, float scale) {
#if defined(CT_MODE) && CT_MODE == 1
  return (index + 0.5f) * scale - 0.5f;
#elif defined(CT_MODE) && CT_MODE == 2
  return out_size > 1 ? (index + 0.5f) * scale - 0.5f : 0.f;
#else
  return index * scale;
#endif
}
