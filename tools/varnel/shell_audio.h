// The directives of `varnel shell` that run a sound graph: write and read a buffer's
// samples, run, reset and clock a pipe, and stream an audio file through it.
#pragma once

#include "shell.h"

#include <cstdint>
#include <string>

class ZT_Buffer;
class ZT_Soundpipe;

bool d_poke(Shell& shell, const Shell::Words& w, std::string& result, std::string& error);
bool d_peek(Shell& shell, const Shell::Words& w, std::string& result, std::string& error);
bool d_run(Shell& shell, const Shell::Words& w, std::string& result, std::string& error);
bool d_reset(Shell& shell, const Shell::Words& w, std::string& result, std::string& error);
bool d_clock(Shell& shell, const Shell::Words& w, std::string& result, std::string& error);
bool d_stream(Shell& shell, const Shell::Words& w, std::string& result, std::string& error);

// A graph driven the way the plug-in drives it, chunk by chunk of at most `most` frames.
class Stream_Graph {
public:
    Stream_Graph(ZT_Soundpipe& pipe, ZT_Buffer& in, ZT_Buffer* const* outs, int count);
    ~Stream_Graph(); // gives the pipe back its block length

    int outputs() const { return count_; }
    int most() const { return most_; } // frames per chunk; 0 when a buffer has no samples
    // Runs one chunk: `frames` input samples (channel 1) in, frames × outputs() interleaved
    // samples out. Inputs are clamped to ±1.0 (NaN to -1.0) and scaled by 2^28, outputs by
    // 2^-28, unclamped.
    void chunk(const float* in, float* out, int frames);

private:
    ZT_Soundpipe& pipe_;
    ZT_Buffer& in_;
    ZT_Buffer* const* outs_;
    int count_;
    int most_;
    std::int32_t block_; // the pipe's block length before the stream
};

// Reads channel 1 of `infile` chunk by chunk through the graph into `outfile` (32-bit float,
// one channel per output). Defined once per build: with libsndfile, or refusing.
bool stream_files(Stream_Graph& graph, const std::string& infile, const std::string& outfile,
                  std::string& error);
