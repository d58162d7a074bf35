// The pitch shifters' per-sample algorithm written out literally, one sample at a time:
// the oracle of the shifters' tests (with the framework's sine) and the speed reference of
// their benchmark (with the C library's).
#pragma once

#include "Num.h"

#include <cstdint>

template <double (*Sin)(double)> struct Literal_Shifter {
    bool echo = true; // Shift (output ring, normalisation, echo) or Nshift
    std::int32_t X[8192] = {}, Y[8192] = {};
    std::int32_t w = 0, p = 0, s = 0;
    std::uint32_t W = 1u << 23;

    std::int32_t tap(const std::int32_t* R, std::int32_t a) const {
        std::int32_t k = a / 16384, f = a - 16384 * k;
        std::int32_t r0 = R[(w + k) & 8191], r1 = R[(w + k + 1) & 8191];
        if (echo)
            return std::int32_t(
                std::uint32_t((std::int64_t(r1) * f + std::int64_t(r0) * (16384 - f)) >> 14));
        return std::int32_t(std::uint32_t(r1 >> 14) * std::uint32_t(f) +
                            std::uint32_t(r0 >> 14) * std::uint32_t(16384 - f));
    }

    std::int32_t step(std::int32_t x) {
        w = (w - 1) & 8191;
        X[w] = x;
        p = std::int32_t(std::uint32_t(p) + std::uint32_t(s));
        if (p < 0)
            p = std::int32_t(std::uint32_t(p) + W);
        else if (std::uint32_t(p) >= W)
            p = std::int32_t(std::uint32_t(p) - W);
        const double twoW = double(2 * std::uint64_t(W));
        const std::int32_t pW = std::int32_t(std::uint32_t(p) + W);
        const double pi = 3.141592653589793;
        double s1 = Sin(pi * double(p) / twoW), s2 = Sin(pi * double(pW) / twoW);
        double w1 = s1 * s1, w2 = s2 * s2;
        double u = tap(X, p), v = tap(X, pW);
        double a = u * w1 + v * w2;
        if (!echo) return ZT_trunc(a);
        double g, c;
        if (w1 < w2)
            g = 1 / w2, c = w1 / w2;
        else
            g = 1 / w1, c = w2 / w1;
        double rho = 1 - s * 0x1p-14;
        std::int32_t D = ZT_trunc(double(W) / rho);
        double e = tap(Y, D);
        double r = g * a - c * e;
        std::int32_t y = ZT_trunc(r);
        Y[w] = y;
        return y;
    }
};
