// Samples between a host's floats and the framework's buffers, whose 32-bit integer samples
// carry 2^28 for a host's full scale 1.0.
#pragma once

#include "ZT_api.h"

#include <cstdint>

// Host samples in: limited to -1 … 1 (NaN to -1), times 2^28, truncated toward zero.
ZT_API void ZT_from_host(const float* in, std::int32_t* out, std::int32_t n);
// Samples out to a host: 2^-28 per step, not limited.
ZT_API void ZT_to_host(const std::int32_t* in, float* out, std::int32_t n);
// Whether both use the loops built for AVX2 rather than the plain ones: the same results,
// faster. Set at load time from the processor; tests clear it to try the other.
ZT_API extern bool ZT_host_samples_wide;
