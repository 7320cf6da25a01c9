// Start-up measurement of the client against a bare Material window.
//
// Run under a display (xvfb-run). For each program and run: the time from
// process start to the first frame shown, the resident memory 5 s after
// start, and the CPU time used over an idle period on the first screen.
//
//   startup_bench <client> <baseline> [runs=3] [idle-seconds=60]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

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

double cpuSeconds(pid_t pid)
{
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const auto close = all.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream rest(all.substr(close + 2));
    std::string field;
    std::vector<std::string> fields;
    while (rest >> field)
        fields.push_back(field);
    // Fields after the name start at "state" (3); utime is 14 and stime 15.
    const double ticks = std::stod(fields.at(11)) + std::stod(fields.at(12));
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct Sample {
    double firstFrameMs = -1;
    double rssMb = -1;
    double idleCpuPercent = -1;
};

Sample measure(const std::string& program, int idleSeconds)
{
    int out[2];
    if (pipe(out) != 0)
        std::exit(2);
    const long long start = monotonicNs();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        setenv("TARVEX_BENCH_FIRST_FRAME", "1", 1);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    Sample s;
    std::string buffer;
    char chunk[256];
    while (buffer.find('\n') == std::string::npos) {
        const ssize_t n = read(out[0], chunk, sizeof chunk);
        if (n <= 0)
            break;
        buffer.append(chunk, static_cast<size_t>(n));
    }
    const auto at = buffer.find("FIRST_FRAME ");
    if (at != std::string::npos)
        s.firstFrameMs = static_cast<double>(std::stoll(buffer.substr(at + 12)) - start) / 1e6;

    const auto sleepUntil = [start](double seconds) {
        const long long target = start + static_cast<long long>(seconds * 1e9);
        const long long now = monotonicNs();
        if (target > now)
            std::this_thread::sleep_for(std::chrono::nanoseconds(target - now));
    };
    sleepUntil(5.0);
    s.rssMb = static_cast<double>(rssKb(pid)) / 1024.0;
    const double cpu0 = cpuSeconds(pid);
    sleepUntil(5.0 + idleSeconds);
    const double cpu1 = cpuSeconds(pid);
    s.idleCpuPercent = (cpu1 - cpu0) / idleSeconds * 100.0;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    close(out[0]);
    return s;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <client> <baseline> [runs] [idle-seconds]\n", argv[0]);
        return 2;
    }
    const int runs = argc > 3 ? std::atoi(argv[3]) : 3;
    const int idle = argc > 4 ? std::atoi(argv[4]) : 60;
    struct Figures {
        std::vector<double> frame, rss, cpu;
    } figures[2];
    const std::string programs[2] = {argv[1], argv[2]};
    for (int r = 0; r < runs; ++r) {
        for (int p = 0; p < 2; ++p) {
            const Sample s = measure(programs[p], idle);
            std::printf("run %d %-8s first frame %7.1f ms  rss %6.1f MB  idle cpu %5.2f %%\n", r + 1,
                        p == 0 ? "client" : "baseline", s.firstFrameMs, s.rssMb, s.idleCpuPercent);
            std::fflush(stdout);
            figures[p].frame.push_back(s.firstFrameMs);
            figures[p].rss.push_back(s.rssMb);
            figures[p].cpu.push_back(s.idleCpuPercent);
        }
    }
    const double cf = median(figures[0].frame), bf = median(figures[1].frame);
    const double cr = median(figures[0].rss), br = median(figures[1].rss);
    const double cc = median(figures[0].cpu), bc = median(figures[1].cpu);
    std::printf("\nmedian of %d runs      client   baseline   ratio / difference\n", runs);
    std::printf("first frame (ms)   %9.1f  %9.1f   x%.2f (target <= 1.30)\n", cf, bf, cf / bf);
    std::printf("resident (MB)      %9.1f  %9.1f   %+.1f MB (target <= +40)\n", cr, br, cr - br);
    std::printf("idle cpu (%% core)  %9.2f  %9.2f   (target < 1.00)\n", cc, bc);
    return 0;
}
