// The sound directives of `varnel shell`: the example graph, samples in and out, running,
// resetting and clocking a pipe, and streaming an audio file through it.
#include "shell_run.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace {

// A current pipe of block length 4 with a buffer $b; scripts end it with `end`.
const std::string four = "$pipe = ZT_Soundpipe -bl 4\n$b = ZT_Buffer\n";
// Assigning to $ended keeps the answer of -e off the output, which the tests compare exactly.
const std::string end = "$ended = ZT_Soundpipe $pipe -e\n";
// Deletes the named objects, in the order given (effects, then buffers, then the pipe).
std::string gone(std::initializer_list<const char*> names) {
    // The names come without their $; {"b", "pipe"} gives "ZT_Object $b -delete" and then
    // "ZT_Object $pipe -delete", each on its own line.
    std::string s;
    for (const char* n : names)
        s += std::string("ZT_Object $") + n + " -delete\n";
    return s;
}

// Appends v with the lowest byte first, as WAV headers need: 48000 is 0xBB80 and becomes 80 BB 00
// 00.
void put32(std::string& s, std::uint32_t v) {
    for (int k = 0; k < 4; ++k)
        s += char((v >> (8 * k)) & 0xFF);
}
// The inverse of put32. The caller must make sure that four bytes exist from at onwards.
std::uint32_t get32(const std::string& s, std::size_t at) {
    std::uint32_t v = 0;
    // Starts at the highest byte and shifts it up as lower ones join. The cast to an unsigned byte
    // matters: a negative char such as 0x80 would otherwise spread its sign over the upper bits.
    for (int k = 3; k >= 0; --k)
        v = v << 8 | std::uint8_t(s[at + std::size_t(k)]);
    return v;
}

// A WAV file of 32-bit float frames, channels interleaved.
void write_wav(const std::string& path, int channels, const std::vector<float>& samples) {
    // The sample bytes are copied as they lie in memory, so the file is right on a little-endian
    // host.
    std::string fmt, data(reinterpret_cast<const char*>(samples.data()), samples.size() * 4),
        f = "RIFF";
    fmt += char(3), fmt += char(0), fmt += char(channels), fmt += char(0); // float, channels
    // Frame rate, then bytes per second: 384000 for two channels.
    put32(fmt, 48000), put32(fmt, std::uint32_t(48000 * 4 * channels));
    // Bytes per frame, then bits per sample; this brings the format chunk to 16 bytes.
    fmt += char(4 * channels), fmt += char(0), fmt += char(32), fmt += char(0);
    // The RIFF size leaves out its own first 8 bytes. Ten samples give 4 + 8 + 16 + 8 + 40 = 76.
    put32(f, std::uint32_t(4 + 8 + fmt.size() + 8 + data.size()));
    f += "WAVEfmt ", put32(f, std::uint32_t(fmt.size())), f += fmt;
    f += "data", put32(f, std::uint32_t(data.size())), f += data;
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // script opens it.
    std::ofstream(path, std::ios::binary) << f;
}

// Samples stay interleaved, so frame i of channel c is at i * channels + c. The zeros remain if no
// format chunk is found.
struct Wav {
    int channels = 0, rate = 0;
    std::vector<float> samples;
};
// Reads the format and the data chunk of a float WAV file, whatever other chunks it has.
Wav read_wav(const std::string& path) {
    std::string f = slurp(path);
    Wav w;
    // Starts after "RIFF", the size and "WAVE", and goes on only while a whole 8-byte chunk header
    // is left.
    for (std::size_t at = 12; at + 8 <= f.size();) {
        std::string id = f.substr(at, 4);
        std::size_t n = get32(f, at + 4);
        // Offsets count from the chunk header: 8 bytes of header and 2 of format tag come before
        // the channel count, whose low byte is enough here.
        if (id == "fmt ") w.channels = std::uint8_t(f[at + 10]), w.rate = int(get32(f, at + 12));
        if (id == "data") {
            w.samples.resize(n / 4);
            std::memcpy(w.samples.data(), f.data() + at + 8, n);
        }
        // Chunks start at even offsets, so an odd size is followed by a pad byte: a size of 5
        // moves on by 14.
        at += 8 + n + (n & 1);
    }
    return w;
}

bool exists(const std::string& path) {
    return std::ifstream(path).good();
}

} // namespace

TEST(ShellAudio, TheExampleScriptPrintsTheAnswerOfEAndTheGain) {
    std::string script = slurp(VARNEL_EXAMPLES "/pipe.zt");
    ASSERT_FALSE(script.empty());
    Shell_Run r = run_script(script + gone({"k", "out", "in", "pipe"}));
    EXPECT_EQ(r.status, 0) << r.err;
    // The last number is 16 times the one before it, which is the gain at work.
    EXPECT_EQ(r.out, "1\n16909320\n270549120\n");
    EXPECT_EQ(r.err, "");
}

TEST(ShellAudio, PokeAndPeek) {
    const struct {
        const char* lines;
        const char* out;
    } cases[] = {
        {".peek $b 0 4\n", "0 0 0 0\n"},
        {".poke $b 1 -5 2147483647\n.peek $b 0 4\n", "0 -5 2147483647 0\n"},
        {".poke $b 3 9\n.peek $b 3\n", "9\n"},
    };
    for (const auto& c : cases) {
        // The block length of 4 gives offsets 0 to 3. A new buffer reads as zeros, and .peek
        // without a count shows one sample.
        Shell_Run r = run_script(four + end + c.lines + gone({"b", "pipe"}));
        EXPECT_EQ(r.status, 0) << c.lines << r.err;
        EXPECT_EQ(r.out, c.out) << c.lines;
    }
}

TEST(ShellAudio, BadDirectivesAreRefusedWithAReason) {
    const struct {
        const char* line;
        const char* err;
    } cases[] = {
        {".poke $b 4 1", "outside the buffer"},
        {".poke $b 3 1 2", "outside the buffer"},
        {".poke $b -1 1", "outside the buffer"},
        {".poke $b 0 1x", "sample '1x' is not an integer"},
        {".poke $b 0 2147483648", "not an integer from -2147483648 to 2147483647"},
        {".poke $b 0", "usage: .poke"},
        {".peek $b 2 3", "outside the buffer"},
        {".peek $b 0 0", "count '0'"},
        {".peek $pipe 0", "is not a buffer"},
        {".peek 0x0 0", "is not a buffer"},
        {".peek zz 0", "is not a buffer"},
        {".run $b", "is not a sound pipe"},
        {".run $pipe -1", "count '-1'"},
        {".reset", "usage: .reset"},
        {".clock $pipe", "usage: .clock"},
        {".stream $pipe $b $b a.wav", "usage: .stream"},
    };
    // The range cases sit just past the end of the 4 samples: offset 4, two samples from 3, and
    // three from 2. Only a part of each message is compared, so the rest of its wording may
    // change.
    for (const auto& c : cases) {
        Shell_Run r = run_script(four + end + c.line + "\n" + gone({"b", "pipe"}));
        EXPECT_EQ(r.status, 1) << c.line;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << c.line << ": " << r.err;
    }
}

TEST(ShellAudio, RunResetAndClock) {
    // The effect reads and writes the same buffer, so every run adds to what the last one left:
    // three runs of 16909320 make 50727960. A count of 0 must leave that sum alone, and .reset
    // must bring all four samples back to zero.
    Shell_Run r = run_script(four + "$k = ZT_Effect_Koef -i $b -o $b -oper add -k 1\n" + end +
                             ".run $pipe 3\n.peek $b 0\n"
                             ".run $pipe 0\n.peek $b 0\n"
                             ".reset $pipe\n.peek $b 0 4\n"
                             ".clock $pipe 44100\nZT_Effect $k -clock\n" +
                             gone({"k", "b", "pipe"}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "50727960\n50727960\n0 0 0 0\n44100\n");
}

TEST(ShellAudio, StreamRunsAFileThroughTheGraph) {
    const std::string dir = testing::TempDir(), in = dir + "zt_in.wav", out = dir + "zt_out.wav";
    const float nan = std::nanf("");
    // Channel 1 is the input; channel 2 must be ignored.
    write_wav(in, 2, {0.5f, 9, 2.0f, 9, -3.0f, 9, nan, 9, 0.25f, 9});
    // A file left by an earlier run would make the check for no output fail in a build without
    // audio files.
    std::remove(out.c_str());
    // Five frames with a block length of 2 leave a last block that is only half filled; the output
    // must still have five frames. The effect $d supplies the second channel, which comes out as
    // the negated input.
    Shell_Run r =
        run_script("$pipe = ZT_Soundpipe -bl 2\n$i = ZT_Buffer\n$o = ZT_Buffer\n$n = ZT_Buffer\n"
                   "$c = ZT_Effect_Copy -i $i -o $o\n$d = ZT_Effect_Copy -i $i -o $n -mode stn\n" +
                   end + ".stream $pipe $i $o $n " + in + " " + out + "\nZT_Soundpipe $pipe -bl\n" +
                   gone({"d", "c", "n", "o", "i", "pipe"}));
    if (!VARNEL_AUDIO_FILES) {
        EXPECT_NE(r.err.find("audio files are not supported in this build"), std::string::npos)
            << r.err;
        EXPECT_FALSE(exists(out));
        return;
    }
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "2\n"); // the block length is given back after the stream
    Wav w = read_wav(out);
    EXPECT_EQ(w.channels, 2);
    EXPECT_EQ(w.rate, 48000);
    // Clamped to ±1.0, NaN to -1.0, each output in its own channel.
    EXPECT_EQ(w.samples, (std::vector<float>{0.5f, -0.5f, 1, -1, -1, 1, -1, 1, 0.25f, -0.25f}));
}

TEST(ShellAudio, AFailedStreamLeavesNoOutputAndKeepsAnOldOne) {
    if (!VARNEL_AUDIO_FILES) GTEST_SKIP() << "no audio files in this build";
    const std::string dir = testing::TempDir(), out = dir + "zt_kept.wav";
    const std::string graph = "$pipe = ZT_Soundpipe -bl 4\n$i = ZT_Buffer\n$o = ZT_Buffer\n"
                              "$c = ZT_Effect_Copy -i $i -o $o\n" +
                              end;
    // The first two cases name this file as their output, so its old text shows whether a failed
    // stream touched it.
    std::ofstream(out) << "old";
    std::ofstream(dir + "zt_garbage.wav") << "not audio at all";
    const struct {
        std::string infile, outfile, err;
    } cases[] = {
        {dir + "zt_missing.wav", out, "cannot read"},
        {dir + "zt_garbage.wav", out, "cannot read"},
        {dir + "zt_garbage.wav", dir + "zt_new.flac", "needs a .wav, .aif or .aiff name"},
        {dir + "zt_garbage.wav", dir + "zt_no_dir/x.wav", "cannot"},
    };
    for (const auto& c : cases) {
        Shell_Run r = run_script(graph + ".stream $pipe $i $o " + c.infile + " " + c.outfile +
                                 "\n" + gone({"c", "o", "i", "pipe"}));
        EXPECT_EQ(r.status, 1) << c.infile;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        // No partial file may stay beside the output name after a failure, whichever step refused
        // the stream.
        EXPECT_FALSE(exists(c.outfile + ".part")) << c.outfile;
    }
    EXPECT_EQ(slurp(out), "old");
    EXPECT_FALSE(exists(dir + "zt_new.flac"));
}

TEST(ShellAudio, TheVoicesExampleShiftsAndDetectsAStreamedFile) {
    if (!VARNEL_AUDIO_FILES) GTEST_SKIP() << "no audio files in this build";
    const std::string dir = testing::TempDir(), in = dir + "zt_voice_in.wav",
                      out = dir + "zt_voice_out.wav";
    // One second of a 440 Hz sine at 48000 frames per second, with a peak of 0.5.
    std::vector<float> x(48000);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = float(0.5 * std::sin(2 * 3.141592653589793 * 440.0 * double(i) / 48000.0));
    write_wav(in, 1, x);
    std::string script = slurp(VARNEL_EXAMPLES "/voices.zt");
    ASSERT_FALSE(script.empty());
    // The stream line uses names bound by the example, so $left becomes the first output channel
    // and $level the second.
    Shell_Run r =
        run_script(script + ".stream $pipe $in $left $level " + in + " " + out + "\n" +
                   gone({"mix", "shift", "dry", "det", "level", "voice", "left", "in", "pipe"}));
    EXPECT_EQ(r.status, 0) << r.err;
    // Searched for rather than compared whole, since the example may print other lines around
    // these two.
    EXPECT_NE(r.out.find("-300 0\n5000.000000 0.500000\n"), std::string::npos) << r.out;
    Wav w = read_wav(out);
    ASSERT_EQ(w.channels, 2);
    // Every input frame gives one output frame with two samples, 96000 in all. This must hold
    // before the loops below index up to 2 * i.
    ASSERT_EQ(w.samples.size(), 2 * x.size());
    // Until the shifted copy arrives (about one cycle, 512 samples) the left output is the
    // input itself, quantised to 28 fractional bits; then the voice is mixed in.
    for (std::size_t i = 0; i < 400; ++i)
        ASSERT_NEAR(w.samples[2 * i], x[i], 1e-8) << i;
    // Finds the largest gap between the left output and the input, starting at frame 1000 to be
    // well past the delay of the shifted copy. Without the voice the gap would stay near the
    // rounding error, far below 0.1.
    double voice = 0;
    for (std::size_t i = 1000; i < x.size(); ++i)
        voice = std::max(voice, std::fabs(double(w.samples[2 * i]) - x[i]));
    EXPECT_GT(voice, 0.1);
    // The level follows the peak 0.5 and falls only slowly between peaks.
    EXPECT_NEAR(w.samples.back(), 0.5, 0.02);
}
