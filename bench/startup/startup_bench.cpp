// Start-up measurement of the client against a bare Material window, for a
// first start and for a returning user's start, side by side in one run.
//
// Run under a display (xvfb-run). It starts the stand-in backend with the
// demo seed carrying <servers> servers, prepares a returning user's profile
// once (signed in, the account's servers saved), then, for each run, starts
// in turn: the bare window; the client on an empty profile (the sign-in
// screen); the client on a fresh copy of the returning user's profile
// (straight to the connect screen). For each it takes the time from process
// start to the first frame shown and to the first frame of the screen it
// starts on (the sign-in screen, the returning user's connect screen), the
// resident memory 5 s and 30 s after start, and the CPU time used from 5 s
// on over an idle period.
//
//   startup_bench [--runs N=3] [--idle S=60] [--servers N=5000]
//                 [--client PATH] [--baseline PATH] [--before PATH]
//                 [--before-profile PATH] [--timeline] [--frames-only]
//
// The client is a build of the client that talks to the backend this program
// starts (TARVEX_BENCH_API_BASE_URL); the default paths come from the build.
// --before names an earlier build of the client: each run then also starts it
// on the same two profiles, right after the client, so that a change is
// measured against what it replaces under the same load. --before-profile
// names that build's startup_profile: its returning user's profile is then
// made by it, as that build stores it (needed when the stored files changed).
// --frames-only ends each start at its frames (no memory, no idle CPU): the
// quick round for a change to the start; with --before, the earlier build
// must print the sign-in screen's frame too (LOGIN_FRAME). --timeline
// prints, for each start of a client, the CPU time it used in each half
// second, and the connection tests the engine logged (latency probes).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <numeric>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/ProcessStats.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace tarvex::bench;

namespace {

long long monotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

long rssKb(pid_t pid)
{
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(f, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

double loadAverage()
{
    std::ifstream f("/proc/loadavg");
    double one = -1;
    f >> one;
    return one;
}

// Reads `fd` until every tag in `tags` has been seen at the start of a line
// followed by a number, or until `deadlineNs`; the numbers by tag.
std::map<std::string, long long> readTags(int fd, const std::vector<std::string>& tags, long long deadlineNs,
                                          std::string* seen = nullptr)
{
    std::map<std::string, long long> found;
    std::string buffer;
    while (found.size() < tags.size()) {
        const long long left = (deadlineNs - monotonicNs()) / 1000000;
        if (left <= 0)
            break;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) <= 0)
            break;
        char chunk[512];
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n <= 0)
            break;
        buffer.append(chunk, static_cast<size_t>(n));
        std::size_t nl;
        while ((nl = buffer.find('\n')) != std::string::npos) {
            const std::string line = buffer.substr(0, nl);
            buffer.erase(0, nl + 1);
            if (seen)
                *seen += line + "\n";
            for (const std::string& tag : tags) {
                if (line.rfind(tag + " ", 0) == 0)
                    found[tag] = std::atoll(line.c_str() + tag.size() + 1);
            }
        }
    }
    return found;
}

struct Sample {
    double firstFrameMs = -1;
    // The first frame that shows the screen the client starts on.
    double screenFrameMs = -1;
    double rss5Mb = -1;
    double rss30Mb = -1;
    double idleCpuPercent = -1;
    // With --timeline: the CPU milliseconds used in each half second from the start.
    std::vector<double> timelineMs;
};

constexpr double kTimelineStep = 0.5;

// `screenTag`: the client's tag for the frame of the screen it should start
// on (the sign-in screen, the connect screen); none for the bare window.
Sample measure(const std::string& program, const Env& env, const char* screenTag, int idleSeconds, bool timeline,
               bool framesOnly)
{
    int out = -1;
    const long long start = monotonicNs();
    Env all = env;
    all["TARVEX_BENCH_FIRST_FRAME"] = "1";
    const pid_t pid = spawn({program}, all, &out, true);
    std::vector<std::string> tags{"FIRST_FRAME"};
    if (screenTag)
        tags.push_back(screenTag);
    const auto found = readTags(out, tags, start + 30LL * 1000000000LL);
    Sample s;
    if (auto it = found.find("FIRST_FRAME"); it != found.end())
        s.firstFrameMs = static_cast<double>(it->second - start) / 1e6;
    if (screenTag) {
        if (auto it = found.find(screenTag); it != found.end())
            s.screenFrameMs = static_cast<double>(it->second - start) / 1e6;
    }

    if (framesOnly) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        close(out);
        return s;
    }

    double lastCpu = 0;
    const auto sleepUntil = [start, timeline, pid, &s, &lastCpu](double seconds) {
        const auto sleepTo = [start](double at) {
            const long long target = start + static_cast<long long>(at * 1e9);
            const long long now = monotonicNs();
            if (target > now)
                std::this_thread::sleep_for(std::chrono::nanoseconds(target - now));
        };
        if (!timeline) {
            sleepTo(seconds);
            return;
        }
        // Half a second at a time, noting the CPU time of each.
        for (double at = kTimelineStep * static_cast<double>(s.timelineMs.size() + 1); at <= seconds + 1e-9;
             at += kTimelineStep) {
            sleepTo(at);
            const double cpu = cpuSeconds(pid);
            s.timelineMs.push_back((cpu - lastCpu) * 1000.0);
            lastCpu = cpu;
        }
        sleepTo(seconds);
    };
    // The rest of the output is not read; a full pipe would only stall its logging.
    sleepUntil(5.0);
    s.rss5Mb = static_cast<double>(rssKb(pid)) / 1024.0;
    const double cpu0 = cpuSeconds(pid);
    const double end = 5.0 + idleSeconds;
    if (end >= 30.0) {
        sleepUntil(30.0);
        s.rss30Mb = static_cast<double>(rssKb(pid)) / 1024.0;
        sleepUntil(end);
    } else {
        sleepUntil(end);
    }
    const double cpu1 = cpuSeconds(pid);
    s.idleCpuPercent = (cpu1 - cpu0) / idleSeconds * 100.0;
    if (end < 30.0) {
        sleepUntil(30.0);
        s.rss30Mb = static_cast<double>(rssKb(pid)) / 1024.0;
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    close(out);
    return s;
}

int runToEnd(const std::vector<std::string>& argv, const Env& env)
{
    int out = -1;
    const pid_t pid = spawn(argv, env, &out);
    std::string text;
    char chunk[512];
    ssize_t n;
    while ((n = read(out, chunk, sizeof chunk)) > 0)
        text.append(chunk, static_cast<size_t>(n));
    close(out);
    int status = 0;
    waitpid(pid, &status, 0);
    std::fputs(text.c_str(), stdout);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

int countLines(const fs::path& file, const std::string& word)
{
    std::ifstream f(file);
    std::string line;
    int n = 0;
    while (std::getline(f, line))
        n += line.find(word) != std::string::npos ? 1 : 0;
    return n;
}

Env profileEnv(const fs::path& profile)
{
    return {{"XDG_DATA_HOME", (profile / "data").string()},
            {"XDG_CONFIG_HOME", (profile / "config").string()},
            {"no_proxy", "*"}};
}

} // namespace

int main(int argc, char** argv)
{
    int runs = 3, idle = 60, servers = 5000;
    std::string client = TARVEX_BENCH_CLIENT, baseline = TARVEX_BENCH_BASELINE, before, beforeProfileTool;
    bool timeline = false, framesOnly = false;
    for (int i = 1; i < argc; i += 2) {
        const std::string opt = argv[i];
        if (opt == "--timeline" || opt == "--frames-only") {
            (opt == "--timeline" ? timeline : framesOnly) = true;
            --i;
            continue;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "%s needs a value\n", opt.c_str());
            return 2;
        }
        const std::string value = argv[i + 1];
        if (opt == "--runs")
            runs = std::atoi(value.c_str());
        else if (opt == "--idle")
            idle = std::atoi(value.c_str());
        else if (opt == "--servers")
            servers = std::atoi(value.c_str());
        else if (opt == "--client")
            client = value;
        else if (opt == "--baseline")
            baseline = value;
        else if (opt == "--before")
            before = value;
        else if (opt == "--before-profile")
            beforeProfileTool = value;
        else {
            std::fprintf(stderr, "unknown option %s\n", opt.c_str());
            return 2;
        }
    }
    if (runs < 1 || idle < 1) {
        std::fprintf(stderr, "--runs and --idle need positive numbers\n");
        return 2;
    }

    char folderTemplate[] = "/tmp/tarvex-startup-XXXXXX";
    if (!mkdtemp(folderTemplate)) {
        std::fprintf(stderr, "no temporary folder\n");
        return 2;
    }
    const fs::path folder = folderTemplate;

    // The backend, with the demo seed carrying the servers.
    const std::string seed = (folder / "seed.json").string();
    if (runToEnd({TARVEX_BENCH_PROFILE_TOOL, "seed", TARVEX_BENCH_DEMO_SEED, seed, std::to_string(servers)}, {}) != 0)
        return 1;
    int backendOut = -1;
    const pid_t backend = spawn({TARVEX_BENCH_BACKEND, "--port", "0", "--seed", seed}, {}, &backendOut, true);
    std::string said;
    readTags(backendOut, {"tarvex-standin-backend:"}, monotonicNs() + 20LL * 1000000000LL, &said);
    const auto at = said.find("API at ");
    if (at == std::string::npos) {
        std::fprintf(stderr, "the stand-in backend did not start: %s\n", said.c_str());
        kill(backend, SIGTERM);
        return 1;
    }
    const std::string api = said.substr(at + 7, said.find_first_of(")\n", at) - at - 7);
    std::printf("stand-in backend at %s with %d servers\n", api.c_str(), servers);

    // The returning user's profile, made once and copied for each run.
    const fs::path returning = folder / "returning";
    const fs::path beforeReturning = beforeProfileTool.empty() ? returning : folder / "before-returning";
    for (const auto& [tool, profile] : {std::pair{std::string(TARVEX_BENCH_PROFILE_TOOL), returning},
                                        std::pair{beforeProfileTool, beforeReturning}}) {
        if (tool.empty() || fs::exists(profile))
            continue;
        Env prepareEnv = profileEnv(profile);
        prepareEnv["TARVEX_BENCH_API_BASE_URL"] = api;
        if (runToEnd({tool, "prepare", api}, prepareEnv) != 0) {
            kill(backend, SIGTERM);
            waitpid(backend, nullptr, 0);
            return 1;
        }
    }

    struct Figures {
        // The bare window's first frame; the client's frame of the screen it starts on.
        std::vector<double> frame, rss5, rss30, cpu, timelineCpu;
    } figures[5];
    // 3 and 4: the earlier build on the first and the returning profile.
    const char* names[5] = {"baseline", "first", "returning", "before-first", "before-returning"};
    const int kinds = before.empty() ? 3 : 5;
    std::printf("load average at the start: %.2f\n", loadAverage());
    for (int r = 0; r < runs; ++r) {
        for (int p = 0; p < kinds; ++p) {
            const bool returningUser = p == 2 || p == 4;
            const fs::path profile = folder / ("run-" + std::to_string(r) + "-" + names[p]);
            fs::create_directories(profile);
            if (returningUser)
                fs::copy(p == 4 ? beforeReturning : returning, profile,
                         fs::copy_options::recursive | fs::copy_options::overwrite_existing);
            Env env = profileEnv(profile);
            env["TARVEX_BENCH_API_BASE_URL"] = api;
            const char* screenTag = p == 0 ? nullptr : returningUser ? "CONNECT_FRAME" : "LOGIN_FRAME";
            const Sample s = measure(p == 0 ? baseline : p >= 3 ? before : client, env, screenTag, idle,
                                     timeline && p > 0, framesOnly);
            std::printf("run %d %-16s first frame %7.1f ms  %s %7.1f ms  rss %6.1f MB (30 s: %6.1f MB)  "
                        "idle cpu %5.2f %%  load %.2f\n",
                        r + 1, names[p], s.firstFrameMs, returningUser ? "connect screen" : "sign-in screen",
                        s.screenFrameMs, s.rss5Mb, s.rss30Mb, s.idleCpuPercent, loadAverage());
            if (!s.timelineMs.empty()) {
                std::printf("  cpu ms per %.1f s:", kTimelineStep);
                for (double ms : s.timelineMs)
                    std::printf(" %.0f", ms);
                std::printf("\n  connection tests in the engine's log: %d\n",
                            countLines(profile / "data" / "tarvex" / "tarvex.log", " connection test "));
            }
            std::fflush(stdout);
            figures[p].frame.push_back(p == 0 ? s.firstFrameMs : s.screenFrameMs);
            figures[p].rss5.push_back(s.rss5Mb);
            figures[p].rss30.push_back(s.rss30Mb);
            figures[p].cpu.push_back(s.idleCpuPercent);
            if (!s.timelineMs.empty())
                figures[p].timelineCpu.push_back(std::accumulate(s.timelineMs.begin(), s.timelineMs.end(), 0.0));
            fs::remove_all(profile);
        }
    }
    kill(backend, SIGTERM);
    waitpid(backend, nullptr, 0);
    close(backendOut);
    fs::remove_all(folder);

    const double bf = median(figures[0].frame), br5 = median(figures[0].rss5), br30 = median(figures[0].rss30);
    const double ff = median(figures[1].frame), fr5 = median(figures[1].rss5);
    const double rc = median(figures[2].frame), rr30 = median(figures[2].rss30);
    // Run by run, each start against the bare window of its own run.
    const auto perRun = [&figures](int kind) {
        std::string text;
        for (std::size_t r = 0; r < figures[kind].frame.size(); ++r) {
            char one[16];
            std::snprintf(one, sizeof one, " x%.2f", figures[kind].frame[r] / figures[0].frame[r]);
            text += one;
        }
        return text;
    };
    std::printf("\nmedian of %d runs                  client   baseline   ratio / difference\n", runs);
    std::printf("first start: sign-in screen (ms)%9.1f  %9.1f   x%.2f (target <= 1.20; runs%s)\n", ff, bf, ff / bf,
                perRun(1).c_str());
    std::printf("returning: connect screen (ms)  %9.1f  %9.1f   x%.2f (target <= 1.30; runs%s)\n", rc, bf, rc / bf,
                perRun(2).c_str());
    if (!framesOnly) {
        std::printf("first start: resident (MB)      %9.1f  %9.1f   %+.1f MB (target <= +40)\n", fr5, br5, fr5 - br5);
        std::printf("first start: idle cpu (%% core)  %9.2f  %9.2f   (target < 1.00)\n", median(figures[1].cpu),
                    median(figures[0].cpu));
        std::printf("returning: resident at 30 s (MB)%9.1f  %9.1f   %+.1f MB (target <= +60)\n", rr30, br30,
                    rr30 - br30);
        std::printf("returning: cpu from 5 s (%% core)%9.2f             (runs %.2f to %.2f)\n", median(figures[2].cpu),
                    *std::min_element(figures[2].cpu.begin(), figures[2].cpu.end()),
                    *std::max_element(figures[2].cpu.begin(), figures[2].cpu.end()));
    }
    if (timeline) {
        // The timeline covers the whole start: to 30 s, or to the end of the idle period.
        const double covered = std::max(30.0, 5.0 + idle);
        std::printf("returning: cpu of the first %.0f s (ms)%6.0f             (runs %.0f to %.0f)\n", covered,
                    median(figures[2].timelineCpu),
                    *std::min_element(figures[2].timelineCpu.begin(), figures[2].timelineCpu.end()),
                    *std::max_element(figures[2].timelineCpu.begin(), figures[2].timelineCpu.end()));
    }
    if (!before.empty()) {
        const double bff = median(figures[3].frame), bfr5 = median(figures[3].rss5);
        const double brc = median(figures[4].frame), brr30 = median(figures[4].rss30);
        std::printf("\nthe earlier build, same runs          before      after\n");
        std::printf("first start: sign-in screen (ms)   %9.1f  %9.1f   (x%.2f and x%.2f of the bare window)\n", bff,
                    ff, bff / bf, ff / bf);
        std::printf("returning: connect screen (ms)     %9.1f  %9.1f   (x%.2f and x%.2f of the bare window)\n", brc,
                    rc, brc / bf, rc / bf);
        if (framesOnly)
            return 0;
        std::printf("first start: resident (MB)         %9.1f  %9.1f   (%+.1f and %+.1f MB)\n", bfr5, fr5, bfr5 - br5,
                    fr5 - br5);
        std::printf("returning: resident at 30 s (MB)   %9.1f  %9.1f   (%+.1f and %+.1f MB)\n", brr30, rr30,
                    brr30 - br30, rr30 - br30);
        std::printf("returning: cpu from 5 s (%% core)   %9.2f  %9.2f\n", median(figures[4].cpu),
                    median(figures[2].cpu));
        if (timeline)
            std::printf("returning: cpu of the start (ms)   %9.0f  %9.0f\n", median(figures[4].timelineCpu),
                        median(figures[2].timelineCpu));
    }
    return 0;
}
