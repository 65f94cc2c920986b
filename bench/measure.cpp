// measure CMD [ARGS...]: runs CMD with its output discarded and prints
// "WALL_NS CPU_NS PEAK_KIB EXIT" for it: wall-clock time, user + system time and peak
// resident memory of the child, from wait4's rusage (finer than /usr/bin/time's 10 ms).

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

long long microseconds(const timeval& t)
{
    return static_cast<long long>(t.tv_sec) * 1000000 + t.tv_usec;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: measure CMD [ARGS...]\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child < 0) {
        std::perror("measure: fork");
        return 1;
    }
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
        }
        ::execvp(argv[1], argv + 1);
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    while (::wait4(child, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            std::perror("measure: wait4");
            return 1;
        }
    }
    const auto wall = std::chrono::steady_clock::now() - start;
    const long long cpuNs = (microseconds(usage.ru_utime) + microseconds(usage.ru_stime)) * 1000;
    const int exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::printf("%lld %lld %ld %d\n", static_cast<long long>(std::chrono::nanoseconds(wall).count()), cpuNs,
                usage.ru_maxrss, exitCode);
    return 0;
}
