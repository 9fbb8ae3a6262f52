// NEON intrinsics everywhere: the real ones on Arm, SIMDe's translation elsewhere.
#pragma once

#if defined(__aarch64__)
#include <arm_neon.h>
#else
#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/arm/neon.h>
#endif
