// The vector instruction sets that the framework's loops are built for, as this processor
// has them. Each class that has such loops asks once, when the library is loaded, so that no
// block pays for it.
#pragma once

namespace zt_cpu {

// AVX2.
inline bool avx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}
// AVX2 with fused multiply-add.
inline bool avx2_fma() {
    return avx2() && __builtin_cpu_supports("fma") != 0;
}
// AVX-512's foundation.
inline bool avx512f() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") != 0;
}
// AVX-512 with its 256-bit forms and its 64-bit and byte-and-word integer instructions.
inline bool avx512() {
    return avx512f() && __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq") &&
           __builtin_cpu_supports("avx512bw");
}

} // namespace zt_cpu
