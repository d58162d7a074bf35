// ZT_Rts::copyBuffer: one channel's samples into another, converting the format.
//
// The formats, as the format word describes them:
//   integer  little-endian two's complement in a container of 1 to 4 bytes, b significant
//            bits in the container's low bits, the spare high bits holding the sign;
//            16-bit in 2 bytes, 24-bit in 3, 24-bit in 4 ("24 in 32"), 32-bit in 4, ...
//   real     IEEE float32 or float64 (significant-bit field 64), full scale 1.0.
// Every conversion goes through a left-justified Q31 word v (the sample's b bits at the top
// of a signed 32-bit value) or through the real x = v / (2^31 - 1):
//   integer -> integer  v moves as it is and the destination keeps its top b bits,
//                       v >> (32 - b) arithmetically: no rounding, no limiting;
//   integer -> real     x = v / 2147483647.0, limited to -1 .. 1;
//   real -> integer     x limited to -1 .. 1 (NaN reads as -1), v = trunc(x * 2147483647.0);
//   real -> real        x limited to -1 .. 1 (NaN reads as -1).
//
// The two format words are decoded once per call and pick one routine from a table of
// source kind x destination kind; each routine is a loop without decisions.
#include "ZT/Rts/Rts.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <utility>

namespace {

// Set by the first copy between channels of different lengths; from then on every copy is
// refused, for the life of the library. Kept on purpose, as the stream model states it: an
// application that has mixed up its channel records once gets no copy it could mistake for a
// good one. The flag guards no other data, hence relaxed.
std::atomic<bool> refused_for_good{false};

constexpr double q31_full_scale = 2147483647.0;

// One side of a copy, taken to locals before the loop.
struct Side {
    unsigned char* data;
    std::ptrdiff_t step;  // bytes from one sample to the next
    unsigned justify = 0; // integer samples: 32 - b, the shift between b bits and Q31
};

// The limits of a real sample, -1 and 1 in both real types, and the limit itself: in this
// order a NaN takes -1, as the framework's host samples do. The limits reach the routines
// as data rather than as constants: with the constants in view the compiler splits each
// sample's path at the lower limit and branches on the data; as data they become the
// processor's max and min.
struct Limits {
    float lo32, hi32;
    double lo64, hi64;

    template <class F> F operator()(F x) const {
        const F lo = sizeof(F) == 4 ? F(lo32) : F(lo64);
        const F hi = sizeof(F) == 4 ? F(hi32) : F(hi64);
        const F above = x > lo ? x : lo;
        return above < hi ? above : hi;
    }
};
constexpr Limits full_scale{-1.0f, 1.0f, -1.0, 1.0};

// An integer sample in a container of Bytes bytes, read to and written from Q31. The bytes
// are spelled out one by one (the compiler merges them into one load or store).
template <unsigned Bytes> struct Int_Sample {
    static constexpr bool real = false;
    static constexpr unsigned pad = 32 - 8 * Bytes; // container bits below a 32-bit word
    using Each = std::make_index_sequence<Bytes>;

    template <std::size_t... K>
    static std::uint32_t load(const unsigned char* p, std::index_sequence<K...>) {
        return ((std::uint32_t(p[K]) << (8 * K)) | ...);
    }
    template <std::size_t... K>
    static void store(unsigned char* p, std::uint32_t w, std::index_sequence<K...>) {
        ((p[K] = static_cast<unsigned char>(w >> (8 * K))), ...);
    }
    static std::uint32_t read(const unsigned char* p, unsigned justify) {
        // Sign-extended from the container's top byte, then its b bits moved to the top.
        const std::int32_t container = std::int32_t(load(p, Each{}) << pad) >> pad;
        return std::uint32_t(container) << justify;
    }
    static void write(unsigned char* p, std::uint32_t v, unsigned justify) {
        store(p, std::uint32_t(std::int32_t(v) >> justify), Each{});
    }
};

// An IEEE real sample in the machine's own byte order.
template <class F> struct Real_Sample {
    static constexpr bool real = true;
    using type = F;

    static F read(const unsigned char* p) {
        F x;
        std::memcpy(&x, p, sizeof x);
        return x;
    }
    static void write(unsigned char* p, F x) { std::memcpy(p, &x, sizeof x); }
};

// The sample of one frame from S to D. A real source is limited in its own type: widening
// is exact, so that is the same as limiting the widened value.
template <class S, class D>
inline void convert(unsigned char* q, unsigned dj, const unsigned char* p, unsigned sj,
                    const Limits& limit) {
    if constexpr (!S::real && !D::real) {
        D::write(q, S::read(p, sj), dj);
    } else if constexpr (!S::real) {
        const double x = double(std::int32_t(S::read(p, sj))) / q31_full_scale;
        D::write(q, typename D::type(limit(x)));
    } else if constexpr (!D::real) {
        const double x = double(limit(S::read(p)));
        D::write(q, std::uint32_t(std::int32_t(x * q31_full_scale)), dj);
    } else {
        D::write(q, typename D::type(limit(S::read(p))));
    }
}

template <class S, class D>
void copy_frames(const Side& dst, const Side& src, std::int32_t n, const Limits& limits) {
    unsigned char* const q = dst.data;
    const unsigned char* const p = src.data;
    const std::ptrdiff_t ds = dst.step, ss = src.step;
    const unsigned dj = dst.justify, sj = src.justify;
    const Limits limit = limits;
    for (std::int32_t i = 0; i < n; ++i)
        convert<S, D>(q + i * ds, dj, p + i * ss, sj, limit);
}

using Routine = void (*)(const Side&, const Side&, std::int32_t, const Limits&);

// Kinds in table order: integer containers of 1 to 4 bytes, float32, float64.
template <class S> constexpr std::array<Routine, 6> row() {
    return {&copy_frames<S, Int_Sample<1>>,      &copy_frames<S, Int_Sample<2>>,
            &copy_frames<S, Int_Sample<3>>,      &copy_frames<S, Int_Sample<4>>,
            &copy_frames<S, Real_Sample<float>>, &copy_frames<S, Real_Sample<double>>};
}
constexpr std::array<std::array<Routine, 6>, 6> routines = {
    row<Int_Sample<1>>(), row<Int_Sample<2>>(),      row<Int_Sample<3>>(),
    row<Int_Sample<4>>(), row<Real_Sample<float>>(), row<Real_Sample<double>>()};

// The kind of a format word in table order, or -1 for a word no routine can honour: an
// integer container outside 1 to 4 bytes or significant bits outside 1 to 32 (the shift to
// Q31 would be undefined), a real of other than 32 or 64 bits, a step of 0.
int kind_of(std::uint32_t format) {
    const std::uint32_t bits = ZT_Rts_Format::bits(format);
    if (ZT_Rts_Format::step(format) == 0) return -1;
    if (ZT_Rts_Format::isReal(format)) return bits == 32 ? 4 : bits == 64 ? 5 : -1;
    const std::uint32_t bytes = ZT_Rts_Format::containerBytes(format);
    if (bytes < 1 || bytes > 4 || bits < 1 || bits > 32) return -1;
    return int(bytes) - 1;
}

Side side_of(const ZT_Rts::Chan& c) {
    const std::uint32_t f = c.format;
    return {static_cast<unsigned char*>(c.data), std::ptrdiff_t(ZT_Rts_Format::step(f)),
            ZT_Rts_Format::isReal(f) ? 0u : 32u - ZT_Rts_Format::bits(f)};
}

} // namespace

ZT_result ZT_Rts::copyBuffer(Chan* dst, const Chan* src) {
    if (refused_for_good.load(std::memory_order_relaxed)) return nullptr;
    if (!dst || !src) return nullptr;
    if (dst->frames != src->frames) {
        refused_for_good.store(true, std::memory_order_relaxed);
        return nullptr;
    }
    // A malformed channel is refused this once; unlike a length mismatch it says nothing
    // about the records that follow.
    const int from = kind_of(src->format), to = kind_of(dst->format);
    const std::int32_t frames = src->frames;
    if (from < 0 || to < 0) return nullptr;
    if (frames > 0 && (!dst->data || !src->data)) return nullptr;
    routines[std::size_t(from)][std::size_t(to)](side_of(*dst), side_of(*src), frames, full_scale);
    return ZT_OK;
}
