#pragma once
// Vectors of doubles for the picture's per-frame kernels (sensor/SimdTarget.h has
// the types, the helpers and the run-time choice of width).
//
// Kernels are written once as always-inlined templates over the vector type and
// instantiated in one function per target: TLanes2 for the baseline (SSE2) and
// SSE4, TLanes4 for AVX2, TLanes8 for AVX-512; inlined, the template is compiled
// for the instruction set of the function that uses it. AVX2 has no FMA; AVX-512
// has, and the library is built with -ffp-contract=off so that products and sums
// stay separately rounded on every target.

#include "sensor/SimdTarget.h"
