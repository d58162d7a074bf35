// A plucked arpeggio: each note is a sum of harmonics with exponential decays.
#include "demo_signal.h"

#include "Sine.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

constexpr double two_pi = 6.283185307179586;
constexpr double note_seconds = 0.125; // sixteenth notes at 120 beats per minute
constexpr double ring_seconds = 1.5;   // how long each note sounds
constexpr int harmonics = 6;
constexpr int notes_per_chord = 4;

// Four chords (A minor, F, C, G), their notes as semitones above A4 (440 Hz), played up
// the chord and back.
constexpr int chords[4][notes_per_chord] = {
    {-12, -5, 0, 3}, {-16, -9, -4, 0}, {-9, -2, 3, 7}, {-14, -7, -2, 2}};

// Adds one note starting at frame `start` into `out`.
void pluck(std::vector<float>& out, int rate, std::size_t start, double hz) {
    const auto length = std::min(out.size() - start, std::size_t(ring_seconds * rate));
    const double attack = 0.002 * rate; // a few milliseconds, so the note does not click
    for (int k = 1; k <= harmonics; ++k) {
        if (hz * k >= 0.45 * rate) break;
        const double step = two_pi * hz * k / rate;
        const double fall = std::exp(-(2.0 + 1.8 * k) / rate); // higher harmonics die faster
        double level = 0.22 / k;
        for (std::size_t n = 0; n < length; ++n, level *= fall) {
            double ramp = n < attack ? double(n) / attack : 1.0;
            out[start + n] += float(level * ramp * ZT_sin(step * double(n)));
        }
    }
}

} // namespace

std::vector<float> demo_signal(int rate) {
    const int steps = 4 * 2 * notes_per_chord; // each chord up and down
    std::vector<float> out(std::size_t(std::lround((steps * note_seconds + ring_seconds) * rate)));
    for (int s = 0; s < steps; ++s) {
        int chord = s / (2 * notes_per_chord), at = s % (2 * notes_per_chord);
        int note = at < notes_per_chord ? at : 2 * notes_per_chord - 1 - at;
        double hz = 440.0 * std::pow(2.0, chords[chord][note] / 12.0);
        pluck(out, rate, std::size_t(std::lround(s * note_seconds * rate)), hz);
    }
    float peak = 0.0f;
    for (float v : out)
        peak = std::max(peak, std::fabs(v));
    if (peak > 0.0f)
        for (float& v : out)
            v *= 0.5f / peak;
    return out;
}
