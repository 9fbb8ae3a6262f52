// Preconditions that come in pairs. They are macros so that a failure names the kernel and its
// parameters.
#pragma once

#include "support/check.h"

#define QO_ASSERT_CONTINUOUS(a, b) \
  QO_ASSERT(a.isContinuous());     \
  QO_ASSERT(b.isContinuous())

#define QO_ASSERT_SAME_SHAPE(a, b) \
  QO_ASSERT(a.size() == b.size()); \
  QO_ASSERT(a.channels() == b.channels())

#define QO_ASSERT_DEPTHS(a, a_depth, b, b_depth) \
  QO_ASSERT(a.depth() == a_depth);               \
  QO_ASSERT(b.depth() == b_depth)
