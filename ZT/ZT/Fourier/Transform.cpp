/*
 * Runs a fixed-point Fourier transform on one block of samples per process() call. A size must be
 * set first: resize() builds the buffers, the bit-reversal table and the window that process()
 * relies on, and until then process() returns at once. Forward, new input enters a ring, the ring
 * is unrolled into bit-reversed order in w, and the butterflies run there in place. Backward, the
 * input spectrum is reordered into w and transformed there, leaving the ring alone. The parameter
 * handlers at the end set the input, mode and size that process() reads.
 */
#include "Transform.h"

#include "Buffer.h"
#include "Effects/Blocks.h"
#include "Num.h"
#include "Sine.h"

namespace {

using zt_blocks::s;
using zt_blocks::u;

constexpr double pi = 3.14159265358979323846;
// A name's position is the value stored in d, and process() takes 0 as forward, so the order
// matters.
const char* const direction_names[2] = {"forward", "backward"};
const char* const window_names[2] = {"none", "sin"};

// cos and sin of π i / 2048 in Q31, shared by every size up to 4096 points. The sines are
// the project's own, so that every build has the same table.
struct Twiddles {
    std::int32_t c[2048], s[2048];
    Twiddles() {
        for (int i = 0; i < 2048; ++i) {
            // The cosine is a shifted sine: i = 0 gives sin(π/2), stored as 2147483647, and i =
            // 1024 gives 0.
            c[i] = ZT_trunc(ZT_sin(pi * (1024 - i) / 2048) * 2147483647.0);
            s[i] = ZT_trunc(ZT_sin(pi * i / 2048) * 2147483647.0);
        }
    }
};
const Twiddles& twiddles() {
    static const Twiddles table;
    return table;
}

// ⌊a × b / 2^32⌋ of a 64-bit product, as a wrapping word.
inline std::uint32_t hi(std::int32_t a, std::int32_t b) {
    // The shift floors, so even the largest factor loses a little: 2^30 times 2147483647 gives
    // 536870911, one less than 2^29.
    return u(std::int32_t((std::int64_t(a) * b) >> 32));
}

// The butterflies on N = 2^(e+1) interleaved points. T is half of e^{+iθ} × Z[b]; forward
// halves Z[a] and adds T, backward adds 2T without scaling. Sums wrap at 32 bits.
template <bool Forward> void fft(std::int32_t* z, std::int32_t e) {
    const Twiddles& t = twiddles();
    const std::uint32_t n = 2u << e;
    for (std::int32_t st = 0; st <= e; ++st) {
        // Shifting k by 11 - st stretches the stage's angles over the shared table: at st = 2, k =
        // 1 reads entry 512, which is π/4. This needs e to be at most 11.
        const std::uint32_t half = 1u << st, shift = std::uint32_t(11 - st);
        for (std::uint32_t g = 0; g < n; g += 2 * half)
            for (std::uint32_t k = 0; k < half; ++k) {
                std::int32_t* a = z + 2 * (g + k);
                std::int32_t* b = a + 2 * half;
                const std::int32_t c = t.c[k << shift], sn = t.s[k << shift];
                // Both parts of T are taken before b is overwritten. With a = b = 100 and angle 0,
                // T is 49: forward gives 99 and 1, backward 198 and 2.
                std::uint32_t tr = hi(b[0], c) - hi(b[1], sn), ti = hi(b[0], sn) + hi(b[1], c);
                std::uint32_t ar = u(a[0]), ai = u(a[1]);
                if constexpr (Forward) {
                    // Halving both terms makes each stage an average, so magnitudes do not grow
                    // from stage to stage.
                    ar = u(a[0] >> 1), ai = u(a[1] >> 1);
                } else {
                    tr *= 2, ti *= 2;
                }
                a[0] = s(ar + tr), b[0] = s(ar - tr);
                a[1] = s(ai + ti), b[1] = s(ai - ti);
            }
    }
}

// The history, oldest first, into bit-reversed points with zero imaginary parts.
template <bool Windowed>
void frame(std::int32_t* out, const std::int32_t* h, std::uint32_t at, std::uint32_t n,
           const std::uint16_t* reversed, const double* window) {
    for (std::uint32_t j = 0; j < n; ++j) {
        // Here at is the next write position, hence the oldest sample; the mask wraps only because
        // n is a power of two.
        const std::int32_t x = h[(at + j) & (n - 1)];
        std::int32_t* p = out + 2 * reversed[j];
        p[0] = Windowed ? ZT_trunc(double(x) * window[j]) : x;
        p[1] = 0;
    }
}
using Frame = void (*)(std::int32_t*, const std::int32_t*, std::uint32_t, std::uint32_t,
                       const std::uint16_t*, const double*);
// Indexed by win, so the order must match window_names.
constexpr Frame frames[2] = {&frame<false>, &frame<true>};

} // namespace

void ZT_Fourier_Transform::forward(std::int32_t* z, std::int32_t exponent) {
    fft<true>(z, exponent);
}
void ZT_Fourier_Transform::backward(std::int32_t* z, std::int32_t exponent) {
    fft<false>(z, exponent);
}

const ZT_Row ZT_Fourier_Transform::params[] = {
    ZT_ROW_CREATE(ZT_new<ZT_Fourier_Transform>),
    ZT_ROW(ZT_Fourier_Transform, i),
    ZT_ROW(ZT_Fourier_Transform, w),
    ZT_ROW(ZT_Fourier_Transform, d),
    ZT_ROW(ZT_Fourier_Transform, win),
    ZT_ROW(ZT_Fourier_Transform, s),
    ZT_ROW(ZT_Fourier_Transform, delete),
    ZT_ROW_BASE(ZT_Effect),
};

ZT_Fourier_Transform::ZT_Fourier_Transform() {
    twiddles(); // the first transform fills the shared table
}

ZT_Fourier_Transform::~ZT_Fourier_Transform() {
    delete w;
    delete history;
}

bool ZT_Fourier_Transform::resize(std::int32_t exponent) {
    if (exponent < 0 || exponent > LARGEST) return false;
    const std::int32_t n = 2 << exponent;
    if (!history) history = new ZT_Buffer(0);
    if (!w) w = new ZT_Buffer(0);
    if (!history->setLength(n) || !w->setLength(2 * n)) {
        // With s at -1 points() returns 0, so process() stays idle instead of using buffers of the
        // wrong length.
        history->setLength(0), w->setLength(0), s = -1;
        return false;
    }
    reversed_.assign(std::size_t(n), 0);
    window_.assign(std::size_t(n), 0.0);
    for (std::int32_t j = 0; j < n; ++j) {
        std::uint32_t r = 0;
        // Reverses exponent + 1 bits: for 8 points, j = 3 (011) goes to 6 (110).
        for (std::int32_t b = 0; b <= exponent; ++b)
            r |= ((std::uint32_t(j) >> b) & 1u) << (exponent - b);
        reversed_[std::size_t(j)] = std::uint16_t(r);
        const double sine = ZT_sin(pi * j / n);
        // For 4 points the weights are 0, 0.5, 1 and 0.5.
        window_[std::size_t(j)] = sine * sine;
    }
    s = exponent;
    return true;
}

void ZT_Fourier_Transform::process() {
    const std::int32_t n = points();
    if (!n || !i) return;
    ZT_View in = view(i), out = view(w);
    if (!in.s || out.n < 2 * n) return;
    if (d.load(std::memory_order_relaxed) == 0) {
        std::int32_t* h = history->samples();
        std::uint32_t at = std::uint32_t(history->ring);
        // Blocks may be shorter or longer than N: a shorter one keeps part of the older history, a
        // longer one overwrites its own start.
        for (std::int32_t j = 0; j < in.n; ++j) {
            h[at] = in.s[j];
            at = (at + 1) & std::uint32_t(n - 1);
        }
        history->ring = std::int32_t(at);
        frames[win.load(std::memory_order_relaxed)](out.s, h, at, std::uint32_t(n),
                                                    reversed_.data(), window_.data());
        fft<true>(out.s, s);
        return;
    }
    // Too short a spectrum leaves the previous result in w.
    if (in.n < 2 * n) return; // a spectrum of N points is 2N samples
    for (std::int32_t j = 0; j < n; ++j) {
        std::int32_t* p = out.s + 2 * reversed_[std::size_t(j)];
        p[0] = in.s[2 * j], p[1] = in.s[2 * j + 1];
    }
    fft<false>(out.s, s);
}

ZT_value ZT_Fourier_Transform::m_i(ZT_Fourier_Transform& self, ZT_value v) {
    return ZT_buffer_param(self.i, v);
}
// Read only: the output buffer.
ZT_value ZT_Fourier_Transform::m_w(ZT_Fourier_Transform& self, ZT_value) {
    return ZT_value::ref(self.w);
}
ZT_value ZT_Fourier_Transform::m_d(ZT_Fourier_Transform& self, ZT_value v) {
    return ZT_name_param(self.d, v, direction_names, 2);
}
ZT_value ZT_Fourier_Transform::m_win(ZT_Fourier_Transform& self, ZT_value v) {
    return ZT_name_param(self.win, v, window_names, 2);
}
// A size outside 0 .. 11 is refused and the transform keeps its size.
ZT_value ZT_Fourier_Transform::m_s(ZT_Fourier_Transform& self, ZT_value v) {
    if (v.given()) self.resize(v.value.i);
    // Setting and querying both answer with the size now in force, so a caller can see whether a
    // request took effect.
    return self.s < 0 ? ZT_EMPTY : ZT_value::integer(self.s);
}
ZT_value ZT_Fourier_Transform::m_delete(ZT_Fourier_Transform& self, ZT_value) {
    delete &self;
    return ZT_EMPTY;
}
