// Idle CPU of the client against a bare Material window, in one run.
//
// Starts the stand-in backend, then for each run: the client signed in and
// connected, the client signed in and disconnected, and the bare window of
// bench/startup; each is left alone for a settling period and its CPU time
// over the idle period is read from /proc. Run under a display (xvfb-run).
//
//   idle_bench <build-dir> [runs=3] [idle-seconds=60]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/ProcessStats.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace tarvex::bench;

constexpr int kSettleSeconds = 5;
constexpr const char* kPort = "18591";
// Every program started here reports its first frame.
const Env kEnv{{"TARVEX_BENCH_FIRST_FRAME", "1"}};

// Reads the child's output until a line holds `word`; false when it ends first.
bool waitFor(int fd, const std::string& word)
{
    std::string buffer;
    char chunk[256];
    while (buffer.find(word) == std::string::npos) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n <= 0)
            return false;
        buffer.append(chunk, static_cast<size_t>(n));
    }
    return true;
}

// CPU use in % of one core over `idleSeconds`, after the program said `ready`.
double measure(const std::vector<std::string>& args, const std::string& ready, int idleSeconds)
{
    int fd = -1;
    const pid_t pid = spawn(args, kEnv, &fd);
    double percent = -1;
    if (waitFor(fd, ready)) {
        std::this_thread::sleep_for(std::chrono::seconds(kSettleSeconds));
        const double cpu0 = cpuSeconds(pid);
        const auto t0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
        const double cpu1 = cpuSeconds(pid);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        percent = (cpu1 - cpu0) / wall * 100.0;
    } else {
        std::fprintf(stderr, "%s did not get ready\n", args[0].c_str());
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    close(fd);
    return percent;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <build-dir> [runs] [idle-seconds]\n", argv[0]);
        return 2;
    }
    const std::string build = argv[1];
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    const int idle = argc > 3 ? std::atoi(argv[3]) : 60;
    const std::string api = std::string("http://127.0.0.1:") + kPort + "/api";

    int backendOut = -1;
    const pid_t backend = spawn({build + "/bin/tarvex-standin-backend", "--port", kPort}, kEnv, &backendOut);
    std::this_thread::sleep_for(std::chrono::seconds(1));

    const std::vector<std::string> programs[3] = {
        {build + "/bench/idle_client", api, build + "/bin"},
        {build + "/bench/idle_client", api, build + "/bin", "--disconnected"},
        {build + "/bench/startup_baseline"},
    };
    const char* names[3] = {"connected", "disconnected", "baseline"};
    const char* ready[3] = {"READY", "READY", "FIRST_FRAME"};
    std::vector<double> figures[3];
    for (int r = 0; r < runs; ++r) {
        for (int p = 0; p < 3; ++p) {
            const double cpu = measure(programs[p], ready[p], idle);
            std::printf("run %d %-12s idle cpu %5.2f %% of a core over %d s\n", r + 1, names[p], cpu, idle);
            std::fflush(stdout);
            figures[p].push_back(cpu);
        }
    }
    kill(backend, SIGTERM);
    waitpid(backend, nullptr, 0);

    std::printf("\nmedian of %d runs over %d s   idle cpu (%% of a core)\n", runs, idle);
    std::printf("client, connected      %6.2f   (target < 1.00)\n", median(figures[0]));
    std::printf("client, disconnected   %6.2f\n", median(figures[1]));
    std::printf("bare window            %6.2f\n", median(figures[2]));
    return 0;
}
