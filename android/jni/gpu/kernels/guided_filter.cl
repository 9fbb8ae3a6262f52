// A guided filter whose three-channel guide is also its source. Vectors and symmetric matrices are
// stacks of planes, a matrix in the order bb, bg, br, gg, gr, rr.

typedef struct {
  float8 bb, bg, br, gg, gr, rr;
} SymmetricMatrix;

INLINE Bgr matrix_times(SymmetricMatrix m, Bgr c) {
  const Bgr product = {m.bb * c.b + m.bg * c.g + m.br * c.r, m.bg * c.b + m.gg * c.g + m.gr * c.r,
                       m.br * c.b + m.gr * c.g + m.rr * c.r};
  return product;
}

// Plane k of a stack of width by height planes, stretched over the image of `at`.
INLINE float8 stack_plane(global const float* stack, int k, int width, int height, Span at) {
  return sample_map(stack + k * width * height, width, height, at);
}

INLINE Bgr stack_vector(global const float* stack, int width, int height, Span at) {
  float8 p[3];
  for (int k = 0; k < 3; ++k) p[k] = stack_plane(stack, k, width, height, at);
  const Bgr vector = {p[0], p[1], p[2]};
  return vector;
}

INLINE SymmetricMatrix stack_matrix(global const float* stack, int width, int height, Span at) {
  float8 p[6];
  for (int k = 0; k < 6; ++k) p[k] = stack_plane(stack, k, width, height, at);
  const SymmetricMatrix matrix = {p[0], p[1], p[2], p[3], p[4], p[5]};
  return matrix;
}

// With S = covariance + eps, alpha = S^-1 * covariance = 1 - eps * S^-1; beta = mean - alpha *
// mean.
kernel void kernel_gf_compute_alpha_beta(global const float* means, global const float* products,
                                         global float* alpha, global float* beta, float eps,
                                         int width, int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  const Bgr m = stack_vector(means, width, height, at);
  const SymmetricMatrix p = stack_matrix(products, width, height, at);
  const SymmetricMatrix s = {p.bb - m.b * m.b + eps, p.bg - m.b * m.g, p.br - m.b * m.r,
                             p.gg - m.g * m.g + eps, p.gr - m.g * m.r, p.rr - m.r * m.r + eps};
  const SymmetricMatrix c = {s.gg * s.rr - s.gr * s.gr, s.br * s.gr - s.bg * s.rr,
                             s.bg * s.gr - s.br * s.gg, s.bb * s.rr - s.br * s.br,
                             s.bg * s.br - s.bb * s.gr, s.bb * s.gg - s.bg * s.bg};
  const float8 determinant = s.bb * c.bb + s.bg * c.bg + s.br * c.br;
  const float8 k = -eps / fmax(determinant, eps * eps * eps);
  const SymmetricMatrix a = {1.0f + k * c.bb, k * c.bg, k * c.br,
                             1.0f + k * c.gg, k * c.gr, 1.0f + k * c.rr};
  const Bgr kept = matrix_times(a, m);
  const float8 planes[9] = {a.bb, a.bg,         a.br,         a.gg,        a.gr,
                            a.rr, m.b - kept.b, m.g - kept.g, m.r - kept.r};
  for (int i = 0; i < 6; ++i) store(alpha + i * width * height, at, planes[i]);
  for (int i = 0; i < 3; ++i) store(beta + i * width * height, at, planes[6 + i]);
}

INLINE Bgr apply_guide_model(global const float* alpha, global const float* beta, int model_width,
                             int model_height, Span at, Bgr input) {
  const Bgr kept = matrix_times(stack_matrix(alpha, model_width, model_height, at), input);
  const Bgr offset = stack_vector(beta, model_width, model_height, at);
  const Bgr output = {clamp(kept.b + offset.b, 0.0f, 255.0f),
                      clamp(kept.g + offset.g, 0.0f, 255.0f),
                      clamp(kept.r + offset.r, 0.0f, 255.0f)};
  return output;
}

// dst = alpha * src + beta
kernel void kernel_gf_apply_transform(global const uchar* src, global uchar* dst,
                                      global const float* alpha, global const float* beta,
                                      int model_width, int model_height, int width, int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  store_bgr(dst, at,
            apply_guide_model(alpha, beta, model_width, model_height, at, load_bgr(src, at)));
}

// The chroma of the same, for the mean of each 2x2 block. Runs over the chroma plane.
kernel void kernel_gf_apply_transform_replace_uv(global const uchar* src, global uchar* uv,
                                                 global const float* alpha,
                                                 global const float* beta, int model_width,
                                                 int model_height, int width, int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  const Bgr input = load_bgr_block_mean(src, at);
  const Bgr output = apply_guide_model(alpha, beta, model_width, model_height, at, input);
  store_pairs(uv, at, bgr_to_u(output), bgr_to_v(output));
}
