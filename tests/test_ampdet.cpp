// The amplitude detector and the distortion: coefficients from the clock, the follower's
// rise and fall, its optional outputs and modes; the distortion's pass-through, knee and
// saturation, and its settings.
#include "Effects/Ampdet.h"
#include "Effects/Dist.h"
#include "library_rig.h"

TEST(Ampdet, CoefficientsAtTheApplicationsFrequencies) {
    const struct {
        double f;
        std::int32_t clock, k;
    } cases[] = {
        {5000, 44100, 893390197}, {0.5, 44100, 152971}, {5000, 48000, 849517111},
        {0.5, 48000, 140543},     {0, 48000, INT32_MAX},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZT_Effect_Ampdet::coefficient(c.f, c.clock), c.k) << c.f << " " << c.clock;
}
