// A source at another sample rate, through libsoxr: very high quality (a linear-phase filter
// that passes 91 % of the band and keeps 28 bits), one thread so that the same render gives
// the same file. It gives as many frames as the input's length at the new rate, rounded.
#pragma once

#include "render_source.h"

// `in` at `rate`; `in` itself when it is at that rate already. Null with libsoxr's reason.
std::unique_ptr<Source> resampled(std::unique_ptr<Source> in, int rate, std::string& error);
