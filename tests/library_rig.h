// The fixture of the effects library's tests: a current sound pipe, fixed-length buffers,
// effects made by command, blocks run through the pipe, and settings asked for as text.
#pragma once

#include "Buffer.h"
#include "Effect.h"
#include "Soundpipe.h"
#include "support.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using Samples = std::vector<std::int32_t>;

struct Library_Rig : testing::Test {
    ZT_Soundpipe* pipe = nullptr;
    std::vector<ZT_Object*> made; // deleted in reverse order

    void SetUp() override {
        pipe = new ZT_Soundpipe;
        ZT_Soundpipe::current = pipe;
    }
    void TearDown() override {
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            delete *it;
        ZT_Soundpipe::current = nullptr;
        delete pipe;
    }

    // A buffer of a fixed length holding the samples given (zeros after them).
    ZT_Buffer* buffer(std::int32_t length, const Samples& s = {}) {
        auto* b = new ZT_Buffer(length);
        made.push_back(b);
        std::copy(s.begin(), s.end(), b->samples());
        return b;
    }
    // An effect made by command; the command takes the arguments as its %o, %i or %f.
    template <class E = ZT_Effect, class... A> E* effect(const std::string& command, A... args) {
        void* e = nullptr;
        EXPECT_EQ(ZT_exec(command.c_str(), &e, args...), ZT_OK) << command;
        made.push_back(static_cast<ZT_Object*>(e));
        return static_cast<E*>(static_cast<ZT_Object*>(e));
    }
    // The text answer of a command on an object: say("ZT_Effect_Lopass", e, "-f 100").
    std::string say(const std::string& cls, const void* object, const std::string& rest) {
        return run_text(cls + " " + ref_text(object) + " " + rest, 4096, _ZT).text;
    }
    std::string say(const std::string& command) { return run_text(command, 4096, _ZT).text; }
    // Copies samples into a buffer, runs one block and answers the output's first n samples.
    Samples block(ZT_Buffer* in, const Samples& x, ZT_Buffer* out, std::size_t n = 0) {
        std::copy(x.begin(), x.end(), in->samples());
        pipe->process();
        if (!n) n = x.size();
        return {out->samples(), out->samples() + n};
    }
    static Samples constant(std::size_t n, std::int32_t v) { return Samples(n, v); }
};
