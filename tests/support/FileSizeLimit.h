#pragma once

// A full disk for the files this process writes, while the object lives: no file grows beyond limit
// bytes (RLIMIT_FSIZE); a write past it fails with EFBIG (SIGXFSZ is ignored meanwhile). Affects
// every thread of the process.

#include <csignal>
#include <sys/resource.h>

namespace Ostrolux::Test
{

class VFileSizeLimit
{
public:
    explicit VFileSizeLimit(rlim_t limit) : PreviousHandler(std::signal(SIGXFSZ, SIG_IGN))
    {
        Set = getrlimit(RLIMIT_FSIZE, &Previous) == 0;
        rlimit limited = Previous;
        limited.rlim_cur = limit;
        Set = Set && setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~VFileSizeLimit()
    {
        if (Set)
            setrlimit(RLIMIT_FSIZE, &Previous);
        std::signal(SIGXFSZ, PreviousHandler);
    }
    VFileSizeLimit(const VFileSizeLimit&) = delete;
    VFileSizeLimit& operator=(const VFileSizeLimit&) = delete;

    // The limit is in force.
    bool Set = false;

private:
    rlimit Previous{};
    void (*PreviousHandler)(int);
};

} // namespace Ostrolux::Test
