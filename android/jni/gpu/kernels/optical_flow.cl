// Dense inverse search. An 8x8 patch is eight spans, and one work item handles one patch. The level
// is w by h pixels and its grid ws by hs patches.

// The host's kPatchSide.
#define PATCH_SIDE 8
#define PATCH_AREA ((float)(PATCH_SIDE * PATCH_SIDE))

INLINE float patch_total(float8 v) {
  const float4 halves = v.lo + v.hi;
  return halves.x + halves.y + halves.z + halves.w;
}

// The index of this work item's patch in the grid, and of its first pixel in the level.
INLINE int patch_index(int ws) { return get_global_id(1) * ws + get_global_id(0); }
INLINE int patch_start(int w, int patch_step) { return patch_index(w) * patch_step; }

// The sums of Ix², Iy², Ix Iy, Ix and Iy over each patch.
kernel void kernel_dis_precomputeStructeTensor(global float* I0xx, global float* I0yy,
                                               global float* I0xy, global float* I0xs,
                                               global float* I0ys, global const short* I0x,
                                               global const short* I0y, int w, int ws, int hs,
                                               int patch_step) {
  if (outside(ws, hs)) return;
  float8 xx = 0.0f, yy = 0.0f, xy = 0.0f, xs = 0.0f, ys = 0.0f;
  for (int row = 0, i = patch_start(w, patch_step); row < PATCH_SIDE; ++row, i += w) {
    const float8 gx = read8(I0x + i), gy = read8(I0y + i);
    xx += gx * gx;
    yy += gy * gy;
    xy += gx * gy;
    xs += gx;
    ys += gy;
  }
  const int patch = patch_index(ws);
  I0xx[patch] = patch_total(xx);
  I0yy[patch] = patch_total(yy);
  I0xy[patch] = patch_total(xy);
  I0xs[patch] = patch_total(xs);
  I0ys[patch] = patch_total(ys);
}

// patch_weight = min(1, var_thre / variance)
kernel void kernel_compute_patch_variable(global const uchar* src, global uchar* patch_mean,
                                          global float* patch_weight, int w, int ws, int hs,
                                          int patch_step, float var_thre) {
  if (outside(ws, hs)) return;
  float8 sum = 0.0f, squares = 0.0f;
  for (int row = 0, i = patch_start(w, patch_step); row < PATCH_SIDE; ++row, i += w) {
    const float8 value = read8(src + i);
    sum += value;
    squares += value * value;
  }
  const float mean = patch_total(sum) / PATCH_AREA;
  const float variance = patch_total(squares) / PATCH_AREA - mean * mean;
  write(patch_mean, patch_index(ws), mean);
  patch_weight[patch_index(ws)] = var_thre / fmax(variance, var_thre);
}

// A patch of the reference, and the bordered image in which it is searched.
typedef struct {
  float8 wanted[PATCH_SIDE];
  global const uchar* image;
  int stride;
  float2 home;       // the patch's place in that image at zero flow
  float2 low, high;  // the places at which it still touches the level
} PatchSearch;

INLINE void start_search(PatchSearch* search, global const uchar* I0, global const uchar* I1, int w,
                         int h, int patch_step, int border) {
  for (int row = 0; row < PATCH_SIDE; ++row)
    search->wanted[row] = read8(I0 + patch_start(w, patch_step) + row * w);
  search->image = I1;
  search->stride = w + 2 * border;
  search->home = (float2)(get_global_id(0), get_global_id(1)) * patch_step + border;
  search->low = border - PATCH_SIDE + 1;
  search->high = (float2)(w, h) + (border - 1);
}

// residual = the patch to which `vector` points - the wanted patch, less the mean of that, so that
// exposures may differ by an offset. Returns the sum of its squares.
INLINE float match_patch(const PatchSearch* search, float2 vector, float8* residual) {
  const float2 place = fmin(fmax(search->home + vector, search->low), search->high);
  const int x = (int)place.x, y = (int)place.y;
  global const uchar* line = search->image + y * search->stride + x;
  float8 above = mix(read8(line), read8(line + 1), place.x - x);
  float8 sum = 0.0f, squares = 0.0f;
  for (int row = 0; row < PATCH_SIDE; ++row) {
    line += search->stride;
    const float8 below = mix(read8(line), read8(line + 1), place.x - x);
    residual[row] = mix(above, below, place.y - y) - search->wanted[row];
    sum += residual[row];
    above = below;
  }
  const float mean = patch_total(sum) / PATCH_AREA;
  for (int row = 0; row < PATCH_SIDE; ++row) {
    residual[row] -= mean;
    squares += residual[row] * residual[row];
  }
  return patch_total(squares);
}

// tmp = the best matching of a patch's own vector and those of the patches one and two steps before
// it in its row and its column. All patches choose at once, and the nearest neighbour has often
// inherited the same vector: hence two steps.
kernel void kernel_dis_patch_inverse_search1(global const uchar* I0, global const uchar* I1,
                                             global const float2* sxy, global float2* tmp, int w,
                                             int h, int ws, int hs, int patch_step, int border_size,
                                             int direction) {
  if (outside(ws, hs)) return;
  PatchSearch search;
  start_search(&search, I0, I1, w, h, patch_step, border_size);
  float8 residual[PATCH_SIDE];
  float2 best = sxy[patch_index(ws)];
  float best_cost = match_patch(&search, best, residual);
  for (int i = 0; i < 4; ++i) {
    const int back = direction * (1 + i / 2);
    const int x = clamp((int)get_global_id(0) - (i % 2 ? 0 : back), 0, ws - 1);
    const int y = clamp((int)get_global_id(1) - (i % 2 ? back : 0), 0, hs - 1);
    const float2 candidate = sxy[y * ws + x];
    if (candidate.x == best.x && candidate.y == best.y) continue;
    const float cost = match_patch(&search, candidate, residual);
    if (cost < best_cost) {
      best = candidate;
      best_cost = cost;
    }
  }
  tmp[patch_index(ws)] = best;
}

// sxy = tmp after Gauss-Newton steps, for as long as they lower the cost or are tiny:
//   vector -= (covariance of the gradients + damping)⁻¹ · Σ gradient · residual
kernel void kernel_dis_patch_inverse_search2(global const uchar* I0, global const uchar* I1,
                                             global const float2* tmp, global float2* sxy,
                                             global const short* I0x, global const short* I0y,
                                             global const float* I0xx, global const float* I0yy,
                                             global const float* I0xy, global const float* I0xs,
                                             global const float* I0ys, int w, int h, int ws, int hs,
                                             int patch_step, int border_size, int num_iter) {
  if (outside(ws, hs)) return;
  const float sobel_gain = 8.0f;
  // As much as a slope of one grey level per pixel: flat patches and straight edges do not drift.
  const float damping = PATCH_AREA * sobel_gain * sobel_gain;
  const float max_move = 1.5f;  // pixels per axis
  // Interpolation blurs and so biases the cost. Within this distance, the step knows better.
  const float trusted_step = 0.25f;

  const int patch = patch_index(ws);
  const float xx = I0xx[patch] - I0xs[patch] * I0xs[patch] / PATCH_AREA + damping;
  const float yy = I0yy[patch] - I0ys[patch] * I0ys[patch] / PATCH_AREA + damping;
  const float xy = I0xy[patch] - I0xs[patch] * I0ys[patch] / PATCH_AREA;
  const float scale = sobel_gain / (xx * yy - xy * xy);

  PatchSearch search;
  start_search(&search, I0, I1, w, h, patch_step, border_size);
  float8 residual[PATCH_SIDE];
  const float2 start = tmp[patch];
  float2 best = start;
  float best_cost = match_patch(&search, best, residual);
  for (int step = 0; step < num_iter; ++step) {
    float8 along_x = 0.0f, along_y = 0.0f;
    for (int row = 0, i = patch_start(w, patch_step); row < PATCH_SIDE; ++row, i += w) {
      along_x += read8(I0x + i) * residual[row];
      along_y += read8(I0y + i) * residual[row];
    }
    const float bx = patch_total(along_x), by = patch_total(along_y);
    const float2 moved = best - scale * (float2)(yy * bx - xy * by, xx * by - xy * bx);
    const float2 candidate = clamp(moved, start - max_move, start + max_move);
    const float cost = match_patch(&search, candidate, residual);
    if (!(cost < best_cost || distance(candidate, best) <= trusted_step)) break;
    best = candidate;
    best_cost = cost;
  }
  sxy[patch] = best;
}

// dst(p) = 2 src(p / 2), clamped
kernel void kernel_dis_inherit(global const float2* src, global float2* dst, int src_width,
                               int src_height, int dst_width, int dst_height) {
  if (outside(dst_width, dst_height)) return;
  const int x = min((int)get_global_id(0) / 2, src_width - 1);
  const int y = min((int)get_global_id(1) / 2, src_height - 1);
  dst[patch_index(dst_width)] = 2.0f * src[y * src_width + x];
}

// flow[i] = (flow[i] + w flow[neighbour]) / (1 + w), with w = 2 max(0, 1 - difference / limit).
// The difference is that of the guide, or without one the squared distance of the two vectors.
INLINE void pull_vector(global float2* flow, global const uchar* guide, int i, int neighbour,
                        float limit) {
  const float2 gap = flow[neighbour] - flow[i];
  const float difference = guide ? fabs(read(guide, neighbour) - read(guide, i)) : dot(gap, gap);
  const float w = 2.0f * fmax(1.0f - difference / limit, 0.0f);
  flow[i] += gap * (w / (1.0f + w));
}

// One work item sweeps one row or column of the flow, there and back.
kernel void kernel_smooth_flow(global float2* flow, global const uchar* guide, int lines,
                               int line_stride, int length, int stride, float limit) {
  if (outside(lines, 1)) return;
  const int first = get_global_id(0) * line_stride, last = first + (length - 1) * stride;
  for (int i = first + stride; i <= last; i += stride)
    pull_vector(flow, guide, i, i - stride, limit);
  for (int i = last - stride; i >= first; i -= stride)
    pull_vector(flow, guide, i, i + stride, limit);
}

// dst += weight (src - dst)
kernel void kernel_weight_blend(global const float2* src, global float2* dst,
                                global const float* weight, int width, int height) {
  if (outside(width, height)) return;
  const int i = patch_index(width);
  dst[i] += weight[i] * (src[i] - dst[i]);
}
