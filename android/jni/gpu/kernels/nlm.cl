// Non-local means: dst = sum(weight * neighbour) / sum(weight) over a search window, with
// weight = lut[min(distance - eps, max_diff)]. The distance is the root-mean-square difference of
// the patches around the pixel and around the neighbour. The image is mirrored at its edges.

#define NLM_MAX_WINDOW 11
#define NLM_MAX_PATCH 5

// The 32 entries of the weight table, kept in registers.
typedef struct {
  float8 quarter[4];
} NlmWeights;

INLINE NlmWeights load_nlm_weights(global const half* lut, int max_diff) {
  NlmWeights weights;
#pragma unroll
  for (int i = 0; i < 4; ++i) weights.quarter[i] = load(lut, span_at(8 * i, 0, max_diff + 1, 1));
  return weights;
}

INLINE float8 nlm_weight(NlmWeights weights, float8 distance) {
  const int8 index = clamp(convert_int8(distance + 0.5f), (int8)(0), (int8)(31));
  const float8 near =
      index < 8 ? permute(weights.quarter[0], index) : permute(weights.quarter[1], index);
  const float8 far =
      index < 24 ? permute(weights.quarter[2], index) : permute(weights.quarter[3], index);
  return index < 16 ? near : far;
}

// The pixels around a span, row by row, from `search + patch` to the left and above.
typedef struct {
  float rows[NLM_MAX_WINDOW][3 * SPAN_LENGTH];
} NlmWindow;

INLINE float8 nlm_span(const NlmWindow* window, int x, int y) {
  return *(const unaligned_float8*)&window->rows[y][x];
}

// Between the patches whose top left corners are at (x, y) and (own, own).
INLINE float8 patch_distance(const NlmWindow* window, int x, int y, int own, int side) {
  float8 squares = 0.0f;
#pragma unroll
  for (int i = 0; i < NLM_MAX_PATCH * NLM_MAX_PATCH; ++i) {
    const int dx = i % NLM_MAX_PATCH, dy = i / NLM_MAX_PATCH;
    if (dx >= side || dy >= side) continue;
    const float8 difference =
        nlm_span(window, x + dx, y + dy) - nlm_span(window, own + dx, own + dy);
    squares += difference * difference;
  }
  return sqrt(squares) / (float)side;
}

// `search` and `patch` are radii.
INLINE float8 non_local_mean(global const void* src, int depth, Span at, int search, int patch,
                             global const half* lut, int max_diff, float eps) {
  const int reach = search + patch;
  NlmWindow window;
  for (int y = 0; y <= 2 * reach; ++y) {
    for (int x = 0; x < SPAN_LENGTH + 2 * reach; x += SPAN_LENGTH) {
      *(unaligned_float8*)&window.rows[y][x] =
          load_reflected(src, depth, shifted(at, x - reach, y - reach));
    }
  }
  const NlmWeights weights = load_nlm_weights(lut, max_diff);
  const float8 centre = nlm_span(&window, reach, reach);
  float8 pull = 0.0f, total = WEIGHT_EPSILON;
  for (int y = 0; y <= 2 * search; ++y) {
    for (int x = 0; x <= 2 * search; ++x) {
      const float8 weight =
          nlm_weight(weights, patch_distance(&window, x, y, search, 2 * patch + 1) - eps);
      pull += weight * (nlm_span(&window, x + patch, y + patch) - centre);
      total += weight;
    }
  }
  return centre + pull / total;
}

kernel void kernel_NLM_5_3(global const void* src, global void* dst, int depth,
                           global const half* lut, int max_diff, float eps, int width, int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  store(dst, depth, at, non_local_mean(src, depth, at, 2, 1, lut, max_diff, eps));
}

kernel void kernel_NLM_7_5(global const void* src, global void* dst, int depth,
                           global const half* lut, int max_diff, float eps, int width, int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  store(dst, depth, at, non_local_mean(src, depth, at, 3, 2, lut, max_diff, eps));
}

// The cheap form shares each patch distance between the two pixels that it joins. Its directions
// are right, down, down and right, and down and left.
INLINE Span step_along(Span at, int direction, int sign) {
  const int dx = direction == 1 ? 0 : direction == 3 ? -1 : 1;
  return shifted(at, sign * dx, direction == 0 ? 0 : sign);
}

// d[k] = |src - its neighbour in direction k|
kernel void kernel_absdiff_4dir_8u(global const uchar* src, global uchar* d0, global uchar* d1,
                                   global uchar* d2, global uchar* d3, int width, int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  global uchar* const differences[4] = {d0, d1, d2, d3};
  for (int k = 0; k < 4; ++k) {
    store(differences[k], at, fabs(load(src, at) - load(src, step_along(at, k, 1))));
  }
}

// The mean of a pixel, with weight 1, and its eight neighbours, with weight lut[blurred d].
kernel void kernel_weight_mean_8u(global const uchar* src, global const uchar* e0,
                                  global const uchar* e1, global const uchar* e2,
                                  global const uchar* e3, global uchar* dst,
                                  global const float* lut, int max_diff, int width, int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  global const uchar* const distances[4] = {e0, e1, e2, e3};
  float8 sum = load(src, at), total = 1.0f;
  for (int k = 0; k < 4; ++k) {
    const Span behind = step_along(at, k, -1);
    const float8 forward = lookup(lut, load(distances[k], at), max_diff);
    const float8 backward = lookup(lut, load(distances[k], behind), max_diff);
    sum += forward * load(src, step_along(at, k, 1)) + backward * load(src, behind);
    total += forward + backward;
  }
  store(dst, at, sum / total);
}
