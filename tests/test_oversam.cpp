// The oversampler: constants and ramps, outputs shorter than eight times the input, a
// following output, the stored factor, the refused buffer pairs and the reset.
#include "Effects/Oversam.h"
#include "library_rig.h"

namespace {

using Oversam = Library_Rig;
// Input frames in a block. At eight outputs for each input, a full output block is 8 * 16 = 128
// frames.
constexpr std::int32_t L = 16;

// The start index lets a ramp run on across blocks: ramp(16, 0, 8) ends at 120 and ramp(16, 16, 8)
// begins at 128.
Samples ramp(std::int32_t n, std::int32_t from, std::int32_t step) {
    Samples s(std::size_t(n), 0);
    for (std::int32_t t = 0; t < n; ++t)
        s[std::size_t(t)] = (from + t) * step;
    return s;
}

} // namespace

TEST_F(Oversam, AConstantSettlesFromTheFourthInputSample) {
    ZT_Buffer *x = buffer(L), *y = buffer(8 * L);
    effect("ZT_Effect_Oversam -i %o -o %o", x, y);
    for (std::int32_t c : {8000, -800008, 1 << 28}) {
        // Each constant must start from silence, or the previous one would still shape the first
        // outputs.
        pipe->reset();
        Samples out = block(x, Samples(L, c), y, 8 * L);
        // Output 24 is 3 * 8, the first one of input sample 3. From there on the value must be
        // exact.
        for (std::size_t i = 0; i < out.size(); ++i)
            if (i >= 24) {
                ASSERT_EQ(out[i], c) << c << " at " << i;
            }
        EXPECT_EQ(out[0], 0);
        EXPECT_NE(out[17], c) << "the slope at the first sample still bends the curve";
    }
}

TEST_F(Oversam, ARampOfEightASampleRisesByOneAStepTwoSamplesLate) {
    ZT_Buffer *x = buffer(L), *y = buffer(8 * L);
    effect("ZT_Effect_Oversam -i %o -o %o", x, y);
    for (std::int32_t b = 0; b < 3; ++b) {
        Samples out = block(x, ramp(L, b * L, 8), y, 8 * L);
        // Sixteen outputs are two input samples of delay. The first block skips them because the
        // curve still comes out of silence. Later blocks are checked from output 0, which proves
        // that state carries over: block 1 begins at 128 - 16 = 112, the value of input sample 14.
        for (std::int32_t i = b ? 0 : 16; i < 8 * L; ++i)
            ASSERT_EQ(out[std::size_t(i)], b * 8 * L + i - 16) << b << " " << i;
    }
}

TEST_F(Oversam, AShorterOutputReadsOnlyTheFirstFramesOfEachBlock) {
    // Two runs whose inputs differ only in the second half of each block agree.
    Samples outs[2];
    for (int run = 0; run < 2; ++run) {
        ZT_Buffer *x = buffer(L), *y = buffer(4 * L);
        effect("ZT_Effect_Oversam -i %o -o %o", x, y);
        for (std::int32_t b = 0; b < 3; ++b) {
            // The blocks deliberately do not join: block 0 is read up to 7 * 8000 = 56000, and
            // block 1 starts at 37 * 5000 = 185000.
            Samples in = ramp(L, b * 37, 8000 - 3000 * b);
            // An output of 64 frames uses 64 / 8 = 8 inputs, so samples 8 to 15 may hold anything.
            for (std::int32_t t = L / 2; t < L; ++t)
                in[std::size_t(t)] = run ? -t * 99999 : t * 12345;
            Samples out = block(x, in, y, 4 * L);
            outs[run].insert(outs[run].end(), out.begin(), out.end());
        }
        pipe->reset();
    }
    EXPECT_EQ(outs[0], outs[1]);
    // The second block starts from its own first sample: 8 × (37 × 5000) / 8, two frames on.
    EXPECT_EQ(outs[0][std::size_t(4 * L + 16)], 37 * 5000);
}

TEST_F(Oversam, AFollowingOutputReceivesNothingAndTheFactorIsOnlyStored) {
    pipe->bl = L;
    ZT_Buffer *x = buffer(L), *follow = new ZT_Buffer(-1), *a = buffer(8 * L), *b = buffer(8 * L);
    made.push_back(follow);
    // The marker value shows any write to the following buffer.
    std::fill(follow->samples(), follow->samples() + L, 55);
    effect("ZT_Effect_Oversam -i %o -o %o", x, follow);
    effect("ZT_Effect_Oversam -i %o -o %o", x, a);
    auto* four = effect("ZT_Effect_Oversam -i %o -o %o -k 4", x, b);
    EXPECT_EQ(say("ZT_Effect_Oversam", four, "-k"), "4");
    // The steps are -70001, 0 and 70001, so the input falls, rests and rises.
    for (std::int32_t n = 0; n < 3; ++n)
        block(x, ramp(L, n * 3, 70001 * (n - 1)), a);
    EXPECT_EQ(Samples(follow->samples(), follow->samples() + L), Samples(L, 55));
    EXPECT_EQ(Samples(a->samples(), a->samples() + 8 * L),
              Samples(b->samples(), b->samples() + 8 * L));
}

// The limit is checked from both sides. 129 outputs exceed 8 * 16, and 15 inputs allow only 120 of
// the 128 outputs. After a refusal the effect keeps its earlier buffer.
TEST_F(Oversam, AnOutputLongerThanEightInputsIsRefused) {
    ZT_Buffer *x = buffer(L), *fits = buffer(8 * L), *longer = buffer(8 * L + 1),
              *shorter = buffer(L - 1);
    auto* e = effect("ZT_Effect_Oversam -i %o -o %o", x, fits);
    say("ZT_Effect_Oversam", e, "-o " + ref_text(longer));
    EXPECT_EQ(say("ZT_Effect_Oversam", e, "-o"), ref_text(fits));
    say("ZT_Effect_Oversam", e, "-i " + ref_text(shorter));
    EXPECT_EQ(say("ZT_Effect_Oversam", e, "-i"), ref_text(x));
    pipe->process(); // the refused pair is never run: nothing read past the input
}

TEST_F(Oversam, AResetStartsTheCurveFromSilence) {
    ZT_Buffer *x = buffer(L), *y = buffer(8 * L);
    effect("ZT_Effect_Oversam -i %o -o %o", x, y);
    block(x, Samples(L, 1 << 20), y);
    // Without this, the loud block's last samples would sound in the first outputs, which run two
    // samples late.
    pipe->reset();
    EXPECT_EQ(block(x, Samples(L, 0), y, 8 * L), Samples(8 * L, 0));
}
