#include "Host_samples.h"

void ZT_from_host(const float* in, std::int32_t* out, std::int32_t n) {
    for (std::int32_t i = 0; i < n; ++i) {
        // In this order the two limits are the processor's max and min, NaN taking -1;
        // scaling by 2^28 is exact, so converting truncates the limited sample itself.
        const float lo = in[i] > -1.0f ? in[i] : -1.0f;
        const float c = lo < 1.0f ? lo : 1.0f;
        out[i] = static_cast<std::int32_t>(c * 268435456.0f);
    }
}

void ZT_to_host(const std::int32_t* in, float* out, std::int32_t n) {
    for (std::int32_t i = 0; i < n; ++i)
        out[i] = static_cast<float>(in[i]) * 0x1p-28f;
}
