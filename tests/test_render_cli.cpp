// `varnel render`'s input and output, run as a process against the test plug-in (one input,
// two outputs, each the input times a gain of 1 by default): outputs that are not regular
// files, links and modes, formats and depths, dither and clipping, several inputs, tails,
// resampling and files over 4 GiB.
#include "cli_run.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sndfile.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Each test runs the varnel program as a child process through render() and judges it by exit
// status, by what it prints, and by the files it leaves, which libsndfile reads back. SetUp writes
// in.wav, a mono ramp of 1000 frames at 48 kHz, and most expectations follow from it. Further
// inputs come from write_audio, results come back through read_audio as an Audio, and
// expect_render_of_input compares the second output channel with the ramp. Frame and channel
// counts must be checked before samples are, since Audio::at does no range check.
extern char** environ;

namespace {

namespace fs = std::filesystem;

const std::string gain = std::string(VARNEL_TEST_MODULES) + "/test_gain.so";

using cli_run::slurp;

struct Audio {
    // These stay zero when the file cannot be opened, so a check of the channels or frames fails
    // before any sample is touched. After a header-only read, frames is set while samples is
    // empty, and at() must not be called.
    int channels = 0, rate = 0, format = 0;
    std::int64_t frames = 0;
    std::vector<float> samples; // interleaved
    // Frame 3, channel 1 of a stereo file is samples[3 * 2 + 1], the eighth value. The caller
    // keeps both arguments in range.
    float at(std::int64_t frame, int channel) const {
        return samples[std::size_t(frame * channels + channel)];
    }
};

// The file's header, and its samples unless `header_only`.
Audio read_audio(const std::string& path, bool header_only = false) {
    // libsndfile wants the format field zero when it opens a file for reading, hence the braces.
    SF_INFO info{};
    Audio a;
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return a;
    a.channels = info.channels, a.rate = info.samplerate, a.format = info.format;
    a.frames = info.frames;
    if (!header_only) {
        a.samples.resize(std::size_t(info.frames * info.channels));
        // The header's count gives way to the number of frames really read, so a file shorter than
        // its header claims fails the frame checks.
        a.frames = sf_readf_float(f, a.samples.data(), info.frames);
    }
    sf_close(f);
    return a;
}

// A float WAV file of `channels` channels, each frame `value(frame, channel)`.
template <class F>
void write_audio(const std::string& path, int channels, int rate, std::int64_t frames, F value) {
    SF_INFO info{};
    info.channels = channels, info.samplerate = rate;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    // ASSERT_TRUE needs a function returning void and leaves only this one: the failure is
    // recorded, but the calling test carries on.
    ASSERT_TRUE(f) << sf_strerror(nullptr);
    std::vector<float> s;
    for (std::int64_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            s.push_back(float(value(i, c)));
    sf_writef_float(f, s.data(), frames);
    sf_close(f);
}

class RenderCli : public cli_run::Folder_Test {
protected:
    void SetUp() override {
        Folder_Test::SetUp();
        // The values are k/128 for k from 0 to 99, at most 0.7734. Float holds each exactly, and a
        // gain of 1 leaves them so, which is why the results can be compared with equality rather
        // than a tolerance.
        write_audio(at("in.wav"), 1, 48000, 1000, [](auto i, int) { return (i % 100) / 128.0; });
    }
    Run render(std::vector<std::string> args, bool piped = false) const {
        // The fixed words go in front of the test's own, so args holds only inputs and options. It
        // is passed by value, and the caller's list stays as it was.
        args.insert(args.begin(), {"render", "--plugin", gain});
        Start start;
        start.pipedOutput = piped; // standard output read through a pipe
        return varnel(args, start);
    }
    // The names in a folder of the test's own.
    std::vector<std::string> files(const fs::path& in) const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(in))
            names.push_back(e.path().filename().string());
        // directory_iterator gives no particular order, so the names are sorted to compare with a
        // written list. Subfolders appear by name but are not entered.
        std::sort(names.begin(), names.end());
        return names;
    }
};

// The stored input's frames, as the test plug-in's second output gives them back.
void expect_render_of_input(const Audio& out, std::int64_t frames = 1000) {
    // These two checks come first because the loop indexes without a range check.
    ASSERT_EQ(out.channels, 2);
    ASSERT_EQ(out.frames, frames);
    // Frames past the first 1000 are not compared: with a tail, the caller checks those itself.
    for (std::int64_t i = 0; i < std::min<std::int64_t>(frames, 1000); ++i)
        ASSERT_EQ(out.at(i, 1), float(i % 100) / 128.0f) << "frame " << i;
}

} // namespace

TEST_F(RenderCli, AFileOrALinkToOneIsReplacedKeepingItsModeAndTheLink) {
    std::ofstream(at("kept.wav")) << "old";
    // permissions() is not subject to the umask, so the mode is exactly this one. Two different
    // modes are used, 0640 and 0600, so that an output given one fixed mode would fail at least
    // one of the checks below.
    fs::permissions(at("kept.wav"), fs::perms(0640));
    fs::create_directories(at("real"));
    std::ofstream(at("real/target.wav")) << "old";
    fs::permissions(at("real/target.wav"), fs::perms(0600));
    // The target is relative to the link's own folder, and the same text must come back from
    // read_symlink afterwards.
    fs::create_symlink("real/target.wav", at("link.wav"));
    for (const char* name : {"kept.wav", "link.wav"}) {
        Run r = render({at("in.wav"), "-o", at(name)});
        ASSERT_EQ(r.status, 0) << r.err;
        // Opening link.wav follows the link, so the second pass reads what is now in
        // real/target.wav.
        expect_render_of_input(read_audio(at(name)));
    }
    struct stat st;
    ASSERT_EQ(stat(at("kept.wav").c_str(), &st), 0);
    // The mask drops the file type bits: 0100640 becomes 0640.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_TRUE(fs::is_symlink(at("link.wav")));
    EXPECT_EQ(fs::read_symlink(at("link.wav")), "real/target.wav");
    ASSERT_EQ(stat(at("real/target.wav").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // Nothing is left behind beside the files.
    EXPECT_EQ(files(dir), (std::vector<std::string>{"in.wav", "kept.wav", "link.wav", "real"}));
    EXPECT_EQ(files(at("real")), (std::vector<std::string>{"target.wav"}));
}

TEST_F(RenderCli, WhatIsNotARegularFileIsWrittenAsAStream) {
    // Standard output through a pipe: a WAV file of unknown length, the summary elsewhere.
    Run piped = render({at("in.wav"), "-o", "-"}, true);
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out.compare(0, 4, "RIFF"), 0);
    // The audio takes standard output here, so the summary is looked for on standard error.
    EXPECT_NE(piped.err.find("-: 1000 frames"), std::string::npos) << piped.err;
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is read back.
    std::ofstream(at("piped.wav"), std::ios::binary) << piped.out;
    expect_render_of_input(read_audio(at("piped.wav")));

    // A FIFO with a reader process at the other end stays a FIFO.
    ASSERT_EQ(mkfifo(at("fifo").c_str(), 0600), 0);
    const std::string got = at("from-fifo.wav");
    // The shell takes the words after its script as $0 and $1, so the paths need no quoting inside
    // the script, even with spaces in them.
    std::vector<std::string> cat = {"/bin/sh", "-c", "cat \"$0\" > \"$1\"", at("fifo"), got};
    // The pointers lead into the strings of cat, which must stay unchanged until the process is
    // spawned.
    std::vector<char*> argv;
    for (auto& a : cat)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t reader = 0;
    // The reader has to be started before the render, because opening a FIFO for writing normally
    // waits until someone opens it for reading.
    ASSERT_EQ(posix_spawn(&reader, "/bin/sh", nullptr, nullptr, argv.data(), environ), 0);
    Run fifo = render({at("in.wav"), "-o", at("fifo"), "--bits", "16"});
    int status = -1;
    // cat ends when the last writer closes the FIFO, so from-fifo.wav is complete only after this
    // wait.
    waitpid(reader, &status, 0);
    ASSERT_EQ(fifo.status, 0) << fifo.err;
    EXPECT_NE(fifo.out.find("1000 frames"), std::string::npos) << fifo.out;
    EXPECT_TRUE(fs::is_fifo(at("fifo")));
    Audio a = read_audio(got);
    EXPECT_EQ(a.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_EQ(a.frames, 1000);

    // A device stays the device.
    ASSERT_TRUE(fs::is_character_file("/dev/null"));
    Run null = render({at("in.wav"), "-o", "/dev/null"});
    EXPECT_EQ(null.status, 0) << null.err;
    EXPECT_NE(null.out.find("/dev/null: 1000 frames"), std::string::npos) << null.out;
    // An output put in place by renaming a new file over the path would leave a regular file here,
    // given the rights to do so.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));

    // A format that cannot stream is refused before the FIFO is opened (that would wait for
    // a reader).
    ASSERT_EQ(mkfifo(at("fifo.aiff").c_str(), 0600), 0);
    Run aiff = render({at("in.wav"), "-o", at("fifo.aiff")});
    EXPECT_EQ(aiff.status, 2);
    EXPECT_NE(aiff.err.find("AIFF cannot be written as a stream"), std::string::npos) << aiff.err;
}

TEST_F(RenderCli, TheFormatFollowsTheNameAndBits) {
    // The table covers the default depth of each format, 24 bits for FLAC and float for WAV and
    // AIFF, and an extension in capitals.
    const struct {
        const char* name;
        const char* bits; // empty: the default
        int format;       // WAV under 4 GiB: a plain WAV file
    } cases[] = {
        {"a.wav", "", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
        {"b.WAV", "16", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        {"c.wav", "24", SF_FORMAT_WAV | SF_FORMAT_PCM_24},
        {"d.wav", "32", SF_FORMAT_WAV | SF_FORMAT_PCM_32},
        {"e.wav", "f64", SF_FORMAT_WAV | SF_FORMAT_DOUBLE},
        {"f.aiff", "", SF_FORMAT_AIFF | SF_FORMAT_FLOAT},
        {"g.aif", "24", SF_FORMAT_AIFF | SF_FORMAT_PCM_24},
        {"h.flac", "", SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
        {"i.flac", "16", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
        {"j.ogg", "", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {at("in.wav"), "-o", at(c.name)};
        // An empty string's first character is the terminating null, so the default cases pass no
        // --bits at all.
        if (*c.bits) args.insert(args.end(), {"--bits", c.bits});
        Run r = render(args);
        ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
        Audio a = read_audio(at(c.name));
        EXPECT_EQ(a.format, c.format) << c.name;
        // Only the length is compared, which also suits Ogg Vorbis, whose coding does not preserve
        // samples exactly.
        EXPECT_EQ(a.frames, 1000) << c.name;
    }
    // Each list is appended to one input, in.wav. The last case therefore has three inputs, and a
    // --bits at the end of a list really has nothing after it.
    const struct {
        std::vector<std::string> args;
        const char* message;
    } errors[] = {
        {{"-o", at("x.mp3")}, "cannot tell the format of"},
        {{"-o", at("x")}, "cannot tell the format of"},
        {{"-o", at("x.ogg"), "--bits", "16"}, "--bits does not apply to Ogg Vorbis"},
        {{"-o", at("x.flac"), "--bits", "f32"}, "FLAC takes --bits 16 or 24"},
        {{"-o", at("x.wav"), "--bits", "12"}, "bad --bits '12'"},
        {{"-o", at("x.wav"), "--bits"}, "--bits needs a value"},
        {{"-o", at("x.wav"), "--tail", "-1"}, "bad --tail '-1'"},
        {{"-o", at("x.wav"), at("in.wav"), at("in.wav")}, "several inputs need -o DIR/"},
    };
    // A refused command must leave no output and no temporary file, so the folder's names are
    // compared with this list after each one.
    const auto before = files(dir);
    for (const auto& e : errors) {
        std::vector<std::string> args = {at("in.wav")};
        args.insert(args.end(), e.args.begin(), e.args.end());
        Run r = render(args, true);
        EXPECT_NE(r.err.find(e.message), std::string::npos) << r.err;
        EXPECT_EQ(r.status, 2) << e.message;
        EXPECT_EQ(r.out, "") << e.message;
        EXPECT_EQ(files(dir), before) << e.message;
    }
}

TEST_F(RenderCli, IntegerDepthsAreDitheredReproduciblyAndClippingIsCounted) {
    // A quarter of a 16-bit step: rounding alone makes silence, TPDF dither keeps it on
    // average.
    const double quarter = 0.25 / 32768.0;
    write_audio(at("quiet.wav"), 1, 48000, 48000, [&](auto, int) { return quarter; });
    const struct {
        const char* name;
        bool dither;
    } runs[] = {{"a.wav", true}, {"b.wav", true}, {"plain.wav", false}};
    for (const auto& run : runs) {
        std::vector<std::string> args = {at("quiet.wav"), "-o", at(run.name), "--bits", "16"};
        if (!run.dither) args.push_back("--no-dither");
        Run r = render(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("; 0 over full scale;"), std::string::npos) << r.out;
    }
    // Equality of whole files needs the same dither sequence in each run and nothing in the header
    // that varies between runs.
    EXPECT_EQ(slurp(at("a.wav")), slurp(at("b.wav")));
    Audio dithered = read_audio(at("a.wav")), plain = read_audio(at("plain.wav"));
    ASSERT_EQ(dithered.frames, 48000);
    double sum = 0;
    for (float s : dithered.samples) {
        // Samples are read as value / 32768, so this gives whole steps. TPDF dither adds between
        // -1 and 1 step to 0.25, giving -0.75 to 1.25, which rounds to -1, 0 or 1.
        const double steps = double(s) * 32768.0;
        ASSERT_TRUE(steps == -1.0 || steps == 0.0 || steps == 1.0) << steps;
        sum += steps;
    }
    // The error of a dithered sample has a deviation of about half a step. Over 48000 frames the
    // mean then strays by roughly 0.002, well inside the tolerance of 0.02.
    EXPECT_NEAR(sum / double(dithered.samples.size()), 0.25, 0.02);
    EXPECT_TRUE(
        std::all_of(plain.samples.begin(), plain.samples.end(), [](float s) { return s == 0.0f; }));

    // Over full scale: kept in float, clipped in integers with a warning.
    write_audio(at("loud.wav"), 1, 48000, 100, [](auto i, int) { return i < 10 ? 1.5 : 0.5; });
    Run f = render({at("loud.wav"), "-o", at("float.wav")});
    ASSERT_EQ(f.status, 0) << f.err;
    // Ten loud frames on each of the two outputs make 20, so the count is of samples, not frames.
    EXPECT_NE(f.out.find("; 20 over full scale;"), std::string::npos) << f.out;
    EXPECT_EQ(f.err.find("warning"), std::string::npos) << f.err;
    EXPECT_EQ(read_audio(at("float.wav")).at(0, 0), 1.5f);
    Run i = render({at("loud.wav"), "-o", at("int.wav"), "--bits", "24"});
    ASSERT_EQ(i.status, 0) << i.err;
    EXPECT_NE(i.out.find("; 20 over full scale;"), std::string::npos) << i.out;
    EXPECT_NE(i.err.find("warning: 20 samples over full scale were clipped in the 24-bit"),
              std::string::npos)
        << i.err;
    // The largest 24-bit value reads back as 8388607 / 8388608, about 1.2e-7 below 1.
    EXPECT_NEAR(read_audio(at("int.wav")).at(0, 0), 1.0f, 1e-6f);
}

TEST_F(RenderCli, SeveralInputsGoIntoAFolderAndATailFollowsEach) {
    write_audio(at("two.wav"), 2, 48000, 500, [](auto i, int c) { return c ? 0.0 : i / 1000.0; });
    fs::create_directories(at("out"));
    // An existing folder is accepted with or without the slash. The second pass also renders over
    // the files of the first, and the list of names must not grow.
    for (const std::string& folder : {at("out"), at("out") + "/"}) {
        Run r = render({at("in.wav"), at("two.wav"), "-o", folder, "--tail", "0.25"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(files(at("out")), (std::vector<std::string>{"in-render.wav", "two-render.wav"}));
        Audio one = read_audio(at("out/in-render.wav"));
        // A tail of 0.25 s at 48 kHz is 12000 frames.
        expect_render_of_input(one, 1000 + 12000);
        EXPECT_EQ(one.at(1000 + 11999, 1), 0.0f);
        EXPECT_EQ(read_audio(at("out/two-render.wav")).frames, 500 + 12000);
        // The stereo file's second channel is not used by the plug-in's one input.
        EXPECT_NE(r.out.find("two-render.wav: 12500 frames"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("input channel 1 of 2 used: the plug-in has 1 input"),
                  std::string::npos)
            << r.out;
        // Position 0 means that the first input's line opens the output. 13000 / 48000 is 0.2708
        // s, printed as 0.271.
        EXPECT_EQ(r.out.find(at("out/in-render.wav: 13000 frames, 0.271 s at 48000 Hz through "
                                "Test Gain; out")),
                  0u)
            << r.out;
    }
    // Both inputs would become out/in-render.wav, so the command is refused.
    Run same = render({at("in.wav"), at("in.wav"), "-o", at("out/")});
    EXPECT_EQ(same.status, 2);
    EXPECT_NE(same.err.find("two inputs would be rendered to"), std::string::npos) << same.err;
}

TEST_F(RenderCli, ARateOtherThanTheInputsResamplesIt) {
    // A 1 kHz sine for one second at 44.1 kHz: at 48 kHz it must still be one second of 1 kHz.
    write_audio(at("sine.wav"), 1, 44100, 44100,
                [](auto i, int) { return 0.5 * std::sin(2 * M_PI * 1000.0 * double(i) / 44100); });
    Run r = render({at("sine.wav"), "-o", at("48k.wav"), "--rate", "48000"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("48000 frames, 1.000 s at 48000 Hz (resampled from 44100 Hz)"),
              std::string::npos)
        << r.out;
    Audio a = read_audio(at("48k.wav"));
    ASSERT_EQ(a.rate, 48000);
    ASSERT_EQ(a.frames, 48000);
    int crossings = 0;
    double error = 0;
    for (std::int64_t i = 1000; i < 47000; ++i) { // away from the filter's edges
        crossings += (a.at(i - 1, 1) < 0) != (a.at(i, 1) < 0);
        // The reference is the ideal sine at the same frame number, so a delay shows as well as a
        // wrong level: one frame late would give errors up to about 0.065.
        error = std::max(
            error, std::fabs(a.at(i, 1) - 0.5 * std::sin(2 * M_PI * 1000.0 * double(i) / 48000)));
    }
    // There are two crossings a cycle, and 46000 frames at 48 a cycle give 1916.7. Only 1916 or
    // 1917 passes.
    EXPECT_NEAR(crossings, 2.0 * 1000 * 46000 / 48000, 1.0);
    EXPECT_LT(error, 1e-3);

    // The input's own rate changes nothing.
    Run same = render({at("in.wav"), "-o", at("same.wav"), "--rate", "48000"});
    ASSERT_EQ(same.status, 0) << same.err;
    EXPECT_EQ(same.out.find("resampled"), std::string::npos) << same.out;
    expect_render_of_input(read_audio(at("same.wav")));
}

TEST_F(RenderCli, AnOutputOver4GiBIsWrittenAsRF64) {
    // A tail of silence at a high rate makes 4.3 GB cheaply: 350 s at 768 kHz, two channels
    // of 64-bit samples. Only the header is read back.
    write_audio(at("fast.wav"), 1, 768000, 100, [](auto, int) { return 0.0; });
    Run r = render({at("fast.wav"), "-o", at("long.wav"), "--bits", "f64", "--tail", "350",
                    "--block", "65536"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Reading the samples too would take over 2 GB of memory as floats.
    Audio a = read_audio(at("long.wav"), true);
    // This is 268,800,100 frames of 16 bytes, or 4,300,801,600 bytes, just above the 4,294,967,296
    // of 4 GiB.
    const std::int64_t frames = 100 + 350 * std::int64_t(768000);
    EXPECT_EQ(a.format, SF_FORMAT_RF64 | SF_FORMAT_DOUBLE);
    EXPECT_EQ(a.frames, frames);
    const std::int64_t bytes = std::int64_t(fs::file_size(at("long.wav")));
    EXPECT_GT(bytes, std::int64_t(1) << 32);
    EXPECT_LT(bytes - frames * 16, 4096); // the header
    fs::remove(at("long.wav"));
}
