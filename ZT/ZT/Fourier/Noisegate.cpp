#include "Noisegate.h"

#include "Buffer.h"
#include "Effects/Deline.h"
#include "Num.h"
#include "Soundpipe.h"
#include "Transform.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

// Takes an owned part out of the pipe it joined when it was constructed, so that only the
// gate runs it (a pipe would feed it a second time) and no pipe reset clears it.
template <class T> T* keep(T* b) {
    if (b && b->item.owner) b->item.owner->remove(&b->item);
    return b;
}
ZT_Fourier_Transform* keep_transform(ZT_Fourier_Transform* t) {
    if (t->pipe) t->pipe->effects.remove(&t->item);
    t->pipe = nullptr;
    keep(t->history), keep(t->w);
    return t;
}

// The scale that undoes the Q21 gains: with unity gains the filter spectrum is about 2^21.
constexpr double kappa = 1024.0 / 2147483647.0;

// The gain of one bin: its magnitude m over the floor f, by spectral subtraction, in Q21.
// While learning, the floor moves a tenth of the way to m.
template <bool Learn>
void bins(const std::int32_t* S, std::int32_t* P, std::int32_t* G, std::int32_t n) {
    for (std::int32_t j = 0; j <= n / 2; ++j) {
        const double re = S[2 * j], im = S[2 * j + 1];
        const double m = std::sqrt(re * re + im * im), f = P[j];
        if constexpr (Learn) P[j] = ZT_trunc(f + (m - f) * 0.1);
        const double top = std::max(m, f), g = top == 0 ? 1.0 : (top - f) / top;
        const std::int32_t q = ZT_trunc(g * 2147483647.0 / 1024);
        G[2 * j] = q, G[2 * j + 1] = 0;
        if (j > 0) G[2 * (n - j)] = q, G[2 * (n - j) + 1] = 0; // a real, symmetric curve
    }
}

} // namespace

const ZT_Row ZT_Fourier_Noisegate::params[] = {
    ZT_ROW_CREATE(ZT_new<ZT_Fourier_Noisegate>),
    ZT_ROW(ZT_Fourier_Noisegate, i),
    ZT_ROW(ZT_Fourier_Noisegate, o1),
    ZT_ROW(ZT_Fourier_Noisegate, o2),
    ZT_ROW(ZT_Fourier_Noisegate, s),
    ZT_ROW(ZT_Fourier_Noisegate, a),
    ZT_ROW(ZT_Fourier_Noisegate, w),
    ZT_ROW(ZT_Fourier_Noisegate, delete),
    ZT_ROW_BASE(ZT_Effect),
};

ZT_Fourier_Noisegate::ZT_Fourier_Noisegate()
    : delayed(keep(new ZT_Buffer(0))), profile(keep(new ZT_Buffer(0))),
      gains(keep(new ZT_Buffer(0))), first(keep(new ZT_Buffer(0))), second(keep(new ZT_Buffer(0))),
      tc(keep_transform(new ZT_Fourier_Transform)), td(keep_transform(new ZT_Fourier_Transform)),
      te(keep_transform(new ZT_Fourier_Transform)), ta(keep_transform(new ZT_Fourier_Transform)),
      tb(keep_transform(new ZT_Fourier_Transform)), line(new ZT_Effect_Deline) {
    if (line->pipe) line->pipe->effects.remove(&line->item);
    line->pipe = nullptr;
    tc->win = 1;
    td->i = delayed;
    te->d = 1;
    te->i = gains;
    ta->i = first;
    tb->i = second;
    // One group into the delayed signal, unity gain, no feedback; one tap of 512 samples.
    ZT_Effect_Deline::m_g(*line, ZT_EMPTY);
    ZT_Effect_Deline::m_go(*line, ZT_value::ref(delayed));
    ZT_Effect_Deline::m_ga(*line, ZT_value::real(1.0f));
    ZT_Effect_Deline::m_d(*line, ZT_EMPTY);
    ZT_Effect_Deline::m_dt(*line, ZT_value::integer(512));
    ZT_Effect_Deline::m_da(*line, ZT_value::real(1.0f));
}

ZT_Fourier_Noisegate::~ZT_Fourier_Noisegate() {
    for (ZT_Effect* e :
         {static_cast<ZT_Effect*>(line), static_cast<ZT_Effect*>(tb), static_cast<ZT_Effect*>(ta),
          static_cast<ZT_Effect*>(te), static_cast<ZT_Effect*>(td), static_cast<ZT_Effect*>(tc)})
        delete e;
    for (ZT_Buffer* b : {made2, made1, second, first, gains, profile, delayed})
        delete b;
}

bool ZT_Fourier_Noisegate::resize(std::int32_t length) {
    // 2N with N a power of two from 2 to LARGEST: transform sizes 0 .. 9. The unscaled
    // backward transform of the unity curve is N × 2097151 at its first sample, which
    // passes 2^31 from 2048 points on: there the filter would wrap into noise.
    if (length < 4 || length > 2 * LARGEST || !std::has_single_bit(std::uint32_t(length)))
        return false;
    const std::int32_t n = length / 2, e = std::int32_t(std::bit_width(std::uint32_t(length))) - 3;
    // A part that cannot take the new size leaves the gate idle until it is sized again.
    points = 0;
    for (ZT_Fourier_Transform* t : {tc, td, te, ta, tb}) {
        if (!t->resize(e)) return false;
        keep_transform(t);
    }
    if (!profile->setLength(n / 2 + 1) || !gains->setLength(2 * n) || !first->setLength(n) ||
        !second->setLength(n))
        return false;
    for (std::int32_t j = 0; j < n; ++j)
        gains->samples()[2 * j] = UNITY;
    points = n;
    return true;
}

void ZT_Fourier_Noisegate::apply(ZT_Buffer* out) const {
    const std::int32_t *X = i->samples(), *D = td->w->samples();
    const std::int32_t *A = ta->w->samples(), *B = tb->w->samples();
    std::int32_t* o = out->samples();
    for (std::int32_t j = 0; j < 2 * points; j += 2) {
        // κ·conj(A) and κ·conj(B), then X·that + D·that.
        const double ar = kappa * A[j], ai = -kappa * A[j + 1];
        const double br = kappa * B[j], bi = -kappa * B[j + 1];
        const double re = (X[j] * ar - X[j + 1] * ai) + (D[j] * br - D[j + 1] * bi);
        const double im = (X[j] * ai + X[j + 1] * ar) + (D[j] * bi + D[j + 1] * br);
        o[j] = ZT_trunc(re), o[j + 1] = ZT_trunc(im);
    }
}

void ZT_Fourier_Noisegate::gain_curve() {
    (learn.load(std::memory_order_relaxed) ? &bins<true> : &bins<false>)(tc->w->samples(),
                                                                         profile->samples(),
                                                                         gains->samples(), points);
}

void ZT_Fourier_Noisegate::process() {
    const std::int32_t n = points;
    if (!n || !i || !sig || !o1 || !o2 || delayed->span() <= 0) return;
    if (i->span() < 2 * n || o1->span() < 2 * n || o2->span() < 2 * n) return;
    if (!line->ready) line->prepare();
    if (line->ready) line->process();
    td->process();
    apply(o1); // with the previous block's filter
    tc->process();
    gain_curve();
    te->process();
    // The impulse response's two halves, each zero-padded to N real samples.
    const std::int32_t* h = te->w->samples();
    std::int32_t *f1 = first->samples(), *f2 = second->samples();
    for (std::int32_t k = 0; k < n / 2; ++k)
        f1[k] = h[2 * k], f2[k] = h[2 * (k + n / 2)];
    std::fill(f1 + n / 2, f1 + n, 0);
    std::fill(f2 + n / 2, f2 + n, 0);
    ta->process();
    tb->process();
    apply(o2);
}

// Sizes the gate from the spectrum's declared length; one of any other length is refused.
ZT_value ZT_Fourier_Noisegate::m_i(ZT_Fourier_Noisegate& self, ZT_value v) {
    if (v.given()) {
        auto* b = static_cast<ZT_Buffer*>(v.value.p);
        if (b && self.resize(b->declared)) self.i = b;
    }
    return ZT_value::ref(self.i);
}

ZT_value ZT_Fourier_Noisegate::output(ZT_Buffer*& field, ZT_Buffer*& made, ZT_value v) {
    if (v.given()) field = static_cast<ZT_Buffer*>(v.value.p);
    // Asked for while none is set: a buffer of the spectrum's length, the gate's own.
    if (!v.given() && !field && i) {
        if (!made) made = keep(new ZT_Buffer(i->declared));
        field = made;
    }
    return ZT_value::ref(field);
}
ZT_value ZT_Fourier_Noisegate::m_o1(ZT_Fourier_Noisegate& self, ZT_value v) {
    return self.output(self.o1, self.made1, v);
}
ZT_value ZT_Fourier_Noisegate::m_o2(ZT_Fourier_Noisegate& self, ZT_value v) {
    return self.output(self.o2, self.made2, v);
}

ZT_value ZT_Fourier_Noisegate::m_s(ZT_Fourier_Noisegate& self, ZT_value v) {
    if (v.given()) {
        self.sig = static_cast<ZT_Buffer*>(v.value.p);
        self.tc->i = self.sig;
        ZT_Effect_Deline::m_i(*self.line, v);
        self.delayed->setLength(self.sig ? self.sig->declared : 0);
    }
    return ZT_value::ref(self.sig);
}
ZT_value ZT_Fourier_Noisegate::m_a(ZT_Fourier_Noisegate& self, ZT_value v) {
    if (v.given()) self.learn.store(v.flag(), std::memory_order_relaxed);
    return ZT_value::integer(self.learn.load(std::memory_order_relaxed));
}
// Read only: the noise profile.
ZT_value ZT_Fourier_Noisegate::m_w(ZT_Fourier_Noisegate& self, ZT_value) {
    return ZT_value::ref(self.profile);
}
ZT_value ZT_Fourier_Noisegate::m_delete(ZT_Fourier_Noisegate& self, ZT_value) {
    delete &self;
    return ZT_EMPTY;
}
