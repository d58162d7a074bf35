// The program run as a user runs it, for the tests of `varnel`'s subcommands: a folder of
// its own for each test (removed afterwards), and a run's exit status and what it printed
// on each stream. A run may be given its standard input, read its standard output through a
// pipe (a stream that cannot seek), and have environment variables set on top of this
// process's.
#pragma once

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace cli_run {

namespace fs = std::filesystem;

inline std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

struct Run {
    int status = -1; // the exit status; -1 when the program did not exit by itself
    std::string out, err;
};

// How a run starts. Without `input` standard input is this process's.
struct Start {
    const std::string* input = nullptr;
    bool pipedOutput = false;               // standard output read through a pipe
    std::map<std::string, std::string> env; // set, or replaced, on top of this process's
};

// This process's environment with `over` set on top of it.
inline std::vector<std::string> environment(const std::map<std::string, std::string>& over) {
    std::vector<std::string> vars;
    for (char** e = environ; *e; ++e) {
        const std::string var = *e;
        if (!over.count(var.substr(0, var.find('=')))) vars.push_back(var);
    }
    for (const auto& [k, v] : over)
        vars.push_back(k + "=" + v);
    return vars;
}

// PROGRAM with ARGS; what it prints is caught in files of `folder`, which go afterwards.
inline Run run(const std::string& program, std::vector<std::string> args, const fs::path& folder,
               const Start& start = {}) {
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> vars = environment(start.env);
    std::vector<char*> envp;
    for (auto& v : vars)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    const std::string in = (folder / ".in").string(), out = (folder / ".out").string(),
                      err = (folder / ".err").string();
    const int write_flags = O_WRONLY | O_CREAT | O_TRUNC;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (start.input) {
        std::ofstream(in, std::ios::binary) << *start.input;
        posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    }
    int pipe_fds[2] = {-1, -1};
    const bool piped = start.pipedOutput && pipe(pipe_fds) == 0;
    if (piped) {
        posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), write_flags, 0644);
    }
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), write_flags, 0644);
    Run r;
    pid_t pid = 0;
    int status = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
        if (piped) {
            close(pipe_fds[1]);
            pipe_fds[1] = -1;
            char buf[65536];
            for (ssize_t n; (n = read(pipe_fds[0], buf, sizeof buf)) > 0;)
                r.out.append(buf, std::size_t(n));
        }
        waitpid(pid, &status, 0);
    }
    for (int fd : pipe_fds)
        if (fd >= 0) close(fd);
    posix_spawn_file_actions_destroy(&actions);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (!piped) r.out = slurp(out);
    r.err = slurp(err);
    fs::remove(in), fs::remove(out), fs::remove(err);
    return r;
}

// A folder of its own for each test, named after the test and removed afterwards; `varnel`
// runs the program under test (VARNEL_PROGRAM).
class Folder_Test : public testing::Test {
protected:
    using Run = cli_run::Run; // not testing::Test::Run
    using Start = cli_run::Start;

    void SetUp() override {
        const auto* t = testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::temp_directory_path() / ("varnel-" + std::string(t->test_suite_name()) + "-" +
                                           t->name() + "-" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string at(const std::string& name) const { return (dir / name).string(); }
    // The names in the folder, so that a test sees every file a run left behind.
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    Run varnel(std::vector<std::string> args, const Start& start = {}) const {
        return run(VARNEL_PROGRAM, std::move(args), dir, start);
    }

    fs::path dir;
};

} // namespace cli_run
