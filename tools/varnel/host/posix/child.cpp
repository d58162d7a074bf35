// The child through posix_spawn, its output through pipes read with poll until the limit.
#include "Child.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs this same program again with other arguments and collects what it writes, within a time
// limit. run_self starts the child, read_until drains both pipes, and waitpid then fetches the
// exit status, all against one deadline. A child that outlasts it is killed and still waited for,
// so no zombie stays behind. child_setup gives the fault signals their default action, under which
// a fault ends the process by a signal, and run_self reports such an end as crashed.
extern char** environ;

namespace {

std::string self_path() {
    // readlink writes no closing zero, so the string is built from the length it returns.
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, std::size_t(n)) : std::string();
}

// Reads both pipes until both end or the deadline passes; false at the deadline.
bool read_until(int out, int err, Child_Result& r, std::chrono::steady_clock::time_point end) {
    pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
    std::string* into[2] = {&r.out, &r.err};
    int open = 2;
    while (open > 0) {
        // Worked out anew each round, so that interrupted calls and a trickle of output do not
        // stretch the limit. Less than one millisecond left rounds down to 0 and counts as
        // expired.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        int n = poll(fds, 2, int(left.count()));
        if (n < 0 && errno == EINTR) continue;
        // A failed poll ends the reading like the end of the pipes. The caller's wait for the
        // child still keeps to the deadline.
        if (n <= 0) return n == 0 ? false : true;
        for (int i = 0; i < 2; ++i) {
            // A pipe that has ended has its descriptor set to -1, which poll skips. A hang-up is
            // read too, since data may still be waiting and only a read of 0 bytes marks the end.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[4096];
            ssize_t got = read(fds[i].fd, buf, sizeof buf);
            if (got > 0)
                into[i]->append(buf, std::size_t(got));
            else if (got == 0 || errno != EINTR)
                fds[i].fd = -1, --open;
        }
    }
    return true;
}

} // namespace

void child_setup() {
    for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT})
        std::signal(sig, SIG_DFL);
}

Child_Result run_self(const std::vector<std::string>& args, double seconds) {
    Child_Result r;
    std::string program = self_path();
    if (program.empty()) return r.err = "cannot find this program", r;
    std::vector<std::string> words = args;
    words.insert(words.begin(), program);
    // These pointers lead into `words`, which must stay unchanged until posix_spawn has returned.
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    int out[2], err[2];
    // Close-on-exec keeps the pipe ends themselves out of the new program. It gets only the copies
    // made by dup2 as descriptors 1 and 2.
    if (pipe2(out, O_CLOEXEC) != 0) return r.err = std::strerror(errno), r;
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]), close(out[1]);
        return r.err = std::strerror(errno), r;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to drop its write ends, or the pipes would never report their end after the
    // child exits.
    close(out[1]), close(err[1]);
    // posix_spawn returns its error number, so the text is made from that and not from errno.
    if (spawned != 0) {
        close(out[0]), close(err[0]);
        return r.err = std::strerror(spawned), r;
    }
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::milliseconds(static_cast<long long>(seconds * 1000.0));
    bool ended = read_until(out[0], err[0], r, end);
    close(out[0]), close(err[0]);
    // A child may close its outputs and go on running: the limit holds for its end too.
    int status = 0;
    while (ended && waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= end)
            ended = false;
        else
            usleep(2000);
    }
    if (!ended) {
        // The child has not been waited for yet at this point, so `pid` still belongs to it. The
        // blocking wait then collects it.
        kill(pid, SIGKILL);
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    // Tested before the status, because a child killed here would otherwise count as crashed by
    // SIGKILL.
    if (!ended)
        r.how = Child_Result::timed_out;
    else if (WIFSIGNALED(status))
        r.how = Child_Result::crashed, r.status = WTERMSIG(status);
    else
        r.how = Child_Result::exited, r.status = WEXITSTATUS(status);
    return r;
}
