// A progress bar on standard error for a long job: drawn only when standard error is a
// terminal, redrawn only when the percentage changes, and ended with a new line when the job
// is done. The caller gives the bar's look and whether the job is long enough for one.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <unistd.h>

class Progress {
public:
    // Draws the bar for a percentage from 0 to 100, from the start of the line.
    using Draw = void (*)(int percent);

    Progress(std::int64_t total, bool long_enough, Draw draw)
        : total_(total), on_(long_enough && total > 0 && isatty(2)), draw_(draw) {}
    ~Progress() {
        if (on_ && shown_ >= 0) std::fputc('\n', stderr);
    }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void update(std::int64_t done) {
        if (!on_) return;
        int percent = int(std::min<std::int64_t>(100, done * 100 / total_));
        if (percent == shown_) return;
        shown_ = percent;
        draw_(percent);
        std::fflush(stderr);
    }

private:
    std::int64_t total_;
    bool on_;
    Draw draw_;
    int shown_ = -1; // the percentage last drawn
};
