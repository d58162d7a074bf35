// The demo signal of `varnel render`: a few seconds of plucked notes, made in code.
#pragma once

#include <vector>

// One channel at `rate` frames per second: an arpeggio over four chords, each note a set of
// harmonics that die away faster the higher they are; 5.5 seconds, peak -6 dBFS. The same rate
// gives the same samples on every run (the sines are the framework's own).
std::vector<float> demo_signal(int rate);
