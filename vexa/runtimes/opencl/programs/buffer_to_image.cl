// Moves a tensor between a dense buffer of BUFFER_TYPE and an image, a work item for each pixel.
// core/opencl_util.h has the layouts. Padding lanes become 0, and are not read back.

// The elements of the buffer that a pixel holds.
typedef struct {
  int first, stride, count;
} Lanes;

INLINE Lanes lanes(int first, int stride, int count) {
  const Lanes result = {first, stride, count};
  return result;
}

// ---- Each layout, for the pixel (x, y) ----

INLINE Lanes filter_lanes(int x, int y, int out_channels, int height, int width, int filter_size) {
  const int taps = height * width;
  const int o = y / taps * 4;
  return lanes(o * filter_size + x * taps + y % taps, filter_size, out_channels - o);
}

INLINE Lanes dw_filter_lanes(int x, int y, int channels, int height, int width) {
  const int taps = height * width;
  return lanes((x / taps * channels + y * 4) * taps + x % taps, taps, channels - y * 4);
}

INLINE Lanes in_out_lanes(int x, int y, int width, int channels) {
  const int c = x / width * 4;
  return lanes((y * width + x % width) * channels + c, 1, channels - c);
}

INLINE Lanes in_out_height_lanes(int x, int y, int height, int width, int channels) {
  const int blocks = round_up_div4(height);
  const int h = y % blocks * 4;
  return lanes((y / blocks * height + h) * width * channels + x, width * channels, height - h);
}

INLINE Lanes in_out_width_lanes(int x, int y, int width, int channels) {
  const int blocks = round_up_div4(width);
  const int w = x % blocks * 4;
  return lanes((y * width + w) * channels + x / blocks, channels, width - w);
}

INLINE Lanes arg_lanes(int x, int count) { return lanes(x * 4, 1, count - x * 4); }

INLINE Lanes weight_height_lanes(int x, int y, int out_channels, int in_channels, int taps) {
  const int o = y * 4;
  return lanes((o * in_channels + x % in_channels) * taps + x / in_channels, in_channels * taps,
               out_channels - o);
}

INLINE Lanes weight_width_lanes(int x, int y, int in_channels, int taps) {
  const int blocks = round_up_div4(in_channels);
  const int i = x % blocks * 4;
  return lanes((y * in_channels + i) * taps + x / blocks, taps, in_channels - i);
}

// ---- The two directions. `layout` may speak of x and y. ----

#define FROM_BUFFER IMAGE_KERNEL_2D, global const BUFFER_TYPE *buffer, int offset
#define TO_IMAGE write_only image2d_t image
#define TO_BUFFER IMAGE_KERNEL_2D, global BUFFER_TYPE* buffer
#define FROM_IMAGE read_only image2d_t image

#define FIND_PIXEL(layout)        \
  if (SURPLUS_2D) return;         \
  const int x = get_global_id(0); \
  const int y = get_global_id(1); \
  const Lanes at = layout

#define PACK(layout)  \
  FIND_PIXEL(layout); \
  WRITE_PIXEL(image, x, y, load_lanes(buffer, offset + at.first, at.stride, at.count))

#define UNPACK(layout) \
  FIND_PIXEL(layout);  \
  store_lanes(buffer, at.first, at.stride, at.count, read_pixel(image, x, y))

#ifdef filter_buffer_to_image
kernel void filter_buffer_to_image(FROM_BUFFER, int out_channels, int height, int width,
                                   int filter_size, TO_IMAGE) {
  PACK(filter_lanes(x, y, out_channels, height, width, filter_size));
}
#endif

#ifdef filter_image_to_buffer
kernel void filter_image_to_buffer(TO_BUFFER, int out_channels, int height, int width,
                                   int filter_size, FROM_IMAGE) {
  UNPACK(filter_lanes(x, y, out_channels, height, width, filter_size));
}
#endif

#ifdef dw_filter_buffer_to_image
kernel void dw_filter_buffer_to_image(FROM_BUFFER, int multiplier, int channels, int height,
                                      int width, TO_IMAGE) {
  PACK(dw_filter_lanes(x, y, channels, height, width));
}
#endif

#ifdef in_out_buffer_to_image
kernel void in_out_buffer_to_image(FROM_BUFFER, int height, int width, int channels, TO_IMAGE) {
  PACK(in_out_lanes(x, y, width, channels));
}
#endif

#ifdef in_out_image_to_buffer
kernel void in_out_image_to_buffer(TO_BUFFER, int height, int width, int channels, FROM_IMAGE) {
  UNPACK(in_out_lanes(x, y, width, channels));
}
#endif

#ifdef in_out_height_buffer_to_image
kernel void in_out_height_buffer_to_image(FROM_BUFFER, int height, int width, int channels,
                                          TO_IMAGE) {
  PACK(in_out_height_lanes(x, y, height, width, channels));
}
#endif

#ifdef in_out_height_image_to_buffer
kernel void in_out_height_image_to_buffer(TO_BUFFER, int height, int width, int channels,
                                          FROM_IMAGE) {
  UNPACK(in_out_height_lanes(x, y, height, width, channels));
}
#endif

#ifdef in_out_width_buffer_to_image
kernel void in_out_width_buffer_to_image(FROM_BUFFER, int height, int width, int channels,
                                         TO_IMAGE) {
  PACK(in_out_width_lanes(x, y, width, channels));
}
#endif

#ifdef arg_buffer_to_image
kernel void arg_buffer_to_image(FROM_BUFFER, int count, TO_IMAGE) { PACK(arg_lanes(x, count)); }
#endif

#ifdef arg_image_to_buffer
kernel void arg_image_to_buffer(TO_BUFFER, int count, FROM_IMAGE) { UNPACK(arg_lanes(x, count)); }
#endif

#ifdef weight_height_buffer_to_image
kernel void weight_height_buffer_to_image(FROM_BUFFER, int out_channels, int in_channels,
                                          int height, int width, TO_IMAGE) {
  PACK(weight_height_lanes(x, y, out_channels, in_channels, height * width));
}
#endif

#ifdef weight_height_image_to_buffer
kernel void weight_height_image_to_buffer(TO_BUFFER, int out_channels, int in_channels, int height,
                                          int width, FROM_IMAGE) {
  UNPACK(weight_height_lanes(x, y, out_channels, in_channels, height * width));
}
#endif

#ifdef weight_width_buffer_to_image
kernel void weight_width_buffer_to_image(FROM_BUFFER, int in_channels, int height, int width,
                                         TO_IMAGE) {
  PACK(weight_width_lanes(x, y, in_channels, height * width));
}
#endif

#ifdef weight_width_image_to_buffer
kernel void weight_width_image_to_buffer(TO_BUFFER, int in_channels, int height, int width,
                                         FROM_IMAGE) {
  UNPACK(weight_width_lanes(x, y, in_channels, height * width));
}
#endif

// ---- Winograd filters. A work item takes the 3 x 3 filters of four input channels (x) and one
// output channel (y). ----

// G, and the matrix that undoes it, for the points 0, 1, -1, (2, -2) and infinity.
#if defined(winograd_filter_buffer_to_image_2x2) || defined(winograd_filter_image_to_buffer_2x2)
#define TILE 4
constant float kSpread[TILE][3] = {{1, 0, 0}, {.5f, .5f, .5f}, {.5f, -.5f, .5f}, {0, 0, 1}};
constant float kGather[3][TILE] = {{1, 0, 0, 0}, {0, 1, -1, 0}, {0, 0, 0, 1}};
#else
#define TILE 6
constant float kSpread[TILE][3] = {{1.f / 4, 0, 0},
                                   {-1.f / 6, -1.f / 6, -1.f / 6},
                                   {-1.f / 6, 1.f / 6, -1.f / 6},
                                   {1.f / 24, 1.f / 12, 1.f / 6},
                                   {1.f / 24, -1.f / 12, 1.f / 6},
                                   {0, 0, 1}};
constant float kGather[3][TILE] = {{4, 0, 0, 0, 0, 0}, {0, -3, 3, 0, 0, 0}, {0, 0, 0, 0, 0, 1}};
#endif

#if defined(winograd_filter_buffer_to_image_2x2)
#define WINOGRAD_PACK winograd_filter_buffer_to_image_2x2
#elif defined(winograd_filter_buffer_to_image_4x4)
#define WINOGRAD_PACK winograd_filter_buffer_to_image_4x4
#elif defined(winograd_filter_image_to_buffer_2x2)
#define WINOGRAD_UNPACK winograd_filter_image_to_buffer_2x2
#elif defined(winograd_filter_image_to_buffer_4x4)
#define WINOGRAD_UNPACK winograd_filter_image_to_buffer_4x4
#endif

#ifdef WINOGRAD_PACK
kernel void WINOGRAD_PACK(FROM_BUFFER, int in_channels, int height, int width, TO_IMAGE) {
  FIND_PIXEL(weight_width_lanes(x, y, in_channels, 9));
  float4 taps[9];
  for (int k = 0; k < 9; ++k)
    taps[k] = load_lanes(buffer, offset + at.first + k, at.stride, at.count);
  for (int t = 0; t < TILE * TILE; ++t) {
    float4 sum = 0.f;
    for (int k = 0; k < 9; ++k)
      sum += kSpread[t / TILE][k / 3] * kSpread[t % TILE][k % 3] * taps[k];
    WRITE_PIXEL(image, x, t * global_size1 + y, sum);
  }
}
#endif

#ifdef WINOGRAD_UNPACK
kernel void WINOGRAD_UNPACK(TO_BUFFER, int in_channels, int height, int width, FROM_IMAGE) {
  FIND_PIXEL(weight_width_lanes(x, y, in_channels, 9));
  for (int k = 0; k < 9; ++k) {
    float4 sum = 0.f;
    for (int t = 0; t < TILE * TILE; ++t) {
      sum += kGather[k / 3][t / TILE] * kGather[k % 3][t % TILE] *
             read_pixel(image, x, t * global_size1 + y);
    }
    store_lanes(buffer, at.first + k, at.stride, at.count, sum);
  }
}
#endif
