// ZT_Fourier_Noisegate: a spectral noise gate. It learns a noise profile (the average
// magnitude per bin of the analysed signal), derives a gain per bin by spectral subtraction,
// turns that gain curve into a filter (the impulse response split in two halves, each as a
// spectrum), and applies the filter to a given spectrum and to the spectrum of the signal
// delayed by 513 samples. "o1" gets the result with the previous block's filter, "o2" with
// the new one. Input and outputs are spectra of N points (2N samples), as the transforms
// make them.
//
// The gate owns its transforms, its delay line and its buffers, keeps them out of every sound
// pipe and runs them itself; it deletes only what it owns (outputs handed in stay).
#pragma once

#include "Effect.h"

#include <cstdint>

class ZT_Effect_Deline;
class ZT_Fourier_Transform;

class ZT_API ZT_Fourier_Noisegate : public ZT_Effect {
public:
    static constexpr std::int32_t UNITY = 2097151; // the gain 1.0 of the curve, Q21
    static constexpr std::int32_t LARGEST = 1024;  // points: more would overflow the filter

    ZT_Buffer* i = nullptr;         // "i": the spectrum to gate; its declared length 2N sizes all
    ZT_Buffer* sig = nullptr;       // "s": the time-domain signal whose noise is measured
    ZT_Buffer* o1 = nullptr;        // "o1": filtered with the previous block's filter
    ZT_Buffer* o2 = nullptr;        // "o2": filtered with this block's filter
    std::atomic<bool> learn{false}; // "a": the profile adapts while set
    std::int32_t points = 0;        // N, 0 until "i" sizes the gate

    // Owned: the delayed signal, the profile (N/2 + 1 floors), the gain curve (N points),
    // the two halves of the impulse response, and outputs the gate made itself.
    ZT_Buffer *delayed, *profile, *gains, *first, *second;
    ZT_Buffer *made1 = nullptr, *made2 = nullptr;
    // Owned: analysis (windowed, of "s"), delayed signal, impulse response (backward, of the
    // gain curve) and the spectra of its two halves; the delay line feeds `delayed`.
    ZT_Fourier_Transform *tc, *td, *te, *ta, *tb;
    ZT_Effect_Deline* line;

    ZT_Fourier_Noisegate();
    ~ZT_Fourier_Noisegate() override;

    void process() override;

    // Sizes everything for a spectrum of that declared length (2N, N a power of two from 2
    // to LARGEST); false, and nothing changed, for any other.
    bool resize(std::int32_t length);

    static ZT_value m_i(ZT_Fourier_Noisegate& self, ZT_value v);
    static ZT_value m_o1(ZT_Fourier_Noisegate& self, ZT_value v);
    static ZT_value m_o2(ZT_Fourier_Noisegate& self, ZT_value v);
    static ZT_value m_s(ZT_Fourier_Noisegate& self, ZT_value v);
    static ZT_value m_a(ZT_Fourier_Noisegate& self, ZT_value v);
    static ZT_value m_w(ZT_Fourier_Noisegate& self, ZT_value v);
    static ZT_value m_delete(ZT_Fourier_Noisegate& self, ZT_value v);
    static const ZT_Row params[];

private:
    // out = X·κ·conj(A) + D·κ·conj(B) per point, with the current filter spectra.
    void apply(ZT_Buffer* out) const;
    // The gain curve from the analysed spectrum and the profile (learning if asked).
    void gain_curve();
    ZT_value output(ZT_Buffer*& field, ZT_Buffer*& made, ZT_value v);
};
