// ZT_Fourier_Transform: a fixed-point radix-2 fast Fourier transform (decimation in time, in
// place, on bit-reversed input). Forward, it keeps a sliding history of the last N input
// samples and writes, every block, the spectrum of that history (optionally under a Hann
// window) into its own output buffer; backward, it turns a spectrum into N samples.
//
// Spectra are interleaved pairs (real, imaginary) of 32-bit samples, 2N samples for N points.
// Both directions turn by e^{+iθ}: forward halves at every stage, giving
// (1/N) Σ z[n] e^{+2πi kn/N}; backward does not scale. So a backward transform of a forward
// spectrum gives the frame back reversed in time (sample n is input (N - n) mod N).
#pragma once

#include "Effect.h"

#include <cstdint>
#include <vector>

class ZT_API ZT_Fourier_Transform : public ZT_Effect {
public:
    static constexpr std::int32_t LARGEST = 11; // size exponents 0 .. 11: 2 .. 4096 points

    ZT_Buffer* i = nullptr;       // "i": samples (forward) or a spectrum of 2N (backward)
    ZT_Buffer* history = nullptr; // owned: the last N inputs, a ring at history->ring
    ZT_Buffer* w = nullptr;       // owned, "w": the result, N points
    std::int32_t s = -1;          // "s": N = 2^(s+1); -1 until set (the transform is idle)
    std::atomic<int> d{0};        // "d": 0 "forward", 1 "backward"
    std::atomic<int> win{0};      // "win": 0 "none", 1 "sin" (forward only)

    ZT_Fourier_Transform();
    ~ZT_Fourier_Transform() override;

    void process() override;

    // N for the size set, 0 before.
    std::int32_t points() const { return s < 0 ? 0 : 2 << s; }
    // Sets the size (0 .. LARGEST): both buffers get their new lengths and start cleared.
    bool resize(std::int32_t exponent);
    // The transform itself on N points of z, already in bit-reversed order.
    static void forward(std::int32_t* z, std::int32_t exponent);
    static void backward(std::int32_t* z, std::int32_t exponent);

    static ZT_value m_i(ZT_Fourier_Transform& self, ZT_value v);
    static ZT_value m_w(ZT_Fourier_Transform& self, ZT_value v);
    static ZT_value m_d(ZT_Fourier_Transform& self, ZT_value v);
    static ZT_value m_win(ZT_Fourier_Transform& self, ZT_value v);
    static ZT_value m_s(ZT_Fourier_Transform& self, ZT_value v);
    static ZT_value m_delete(ZT_Fourier_Transform& self, ZT_value v);
    static const ZT_Row params[];

private:
    std::vector<std::uint16_t> reversed_; // br(j) for the size set
    std::vector<double> window_;          // sin²(π j / N), the Hann window's weights
};
