#include "Host_samples.h"

#include "Cpu.h"

#include <immintrin.h>

namespace {

// In this order the two limits are the processor's max and min, NaN taking -1; scaling by
// 2^28 is exact, so converting truncates the limited sample itself.
inline std::int32_t from_one(float x) {
    const float lo = x > -1.0f ? x : -1.0f;
    const float c = lo < 1.0f ? lo : 1.0f;
    return static_cast<std::int32_t>(c * 268435456.0f);
}
inline float to_one(std::int32_t x) {
    return static_cast<float>(x) * 0x1p-28f;
}

void from_plain(const float* in, std::int32_t* out, std::int32_t n) {
    for (std::int32_t i = 0; i < n; ++i)
        out[i] = from_one(in[i]);
}
void to_plain(const std::int32_t* in, float* out, std::int32_t n) {
    for (std::int32_t i = 0; i < n; ++i)
        out[i] = to_one(in[i]);
}

// The same eight samples at a time with those very instructions: max and min with the
// sample as the first operand (the second where it is NaN), the product, the truncating
// conversion; and back, the conversion rounding to nearest as the scalar one does. The
// compiler does not find this form by itself: it turns the limits into selects of the
// converted results.
[[gnu::target("avx2")]] void from_avx2(const float* in, std::int32_t* out, std::int32_t n) {
    const __m256 lo = _mm256_set1_ps(-1.0f), hi = _mm256_set1_ps(1.0f);
    const __m256 scale = _mm256_set1_ps(268435456.0f);
    std::int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 c = _mm256_min_ps(_mm256_max_ps(_mm256_loadu_ps(in + i), lo), hi);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                            _mm256_cvttps_epi32(_mm256_mul_ps(c, scale)));
    }
    for (; i < n; ++i)
        out[i] = from_one(in[i]);
}
[[gnu::target("avx2")]] void to_avx2(const std::int32_t* in, float* out, std::int32_t n) {
    const __m256 scale = _mm256_set1_ps(0x1p-28f);
    std::int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
        _mm256_storeu_ps(out + i, _mm256_mul_ps(_mm256_cvtepi32_ps(x), scale));
    }
    for (; i < n; ++i)
        out[i] = to_one(in[i]);
}

} // namespace

bool ZT_host_samples_wide = zt_cpu::avx2();

void ZT_from_host(const float* in, std::int32_t* out, std::int32_t n) {
    (ZT_host_samples_wide ? from_avx2 : from_plain)(in, out, n);
}

void ZT_to_host(const std::int32_t* in, float* out, std::int32_t n) {
    (ZT_host_samples_wide ? to_avx2 : to_plain)(in, out, n);
}
