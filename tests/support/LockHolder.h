#pragma once

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Ostrolux::Test
{

// Another process that holds the lock file until it is killed. The child makes only system calls, as
// a child forked from a process with threads must.
class VLockHolder
{
public:
    explicit VLockHolder(const std::string& lockPath)
    {
        int ready[2];
        if (pipe(ready) != 0)
            return;
        Pid = fork();
        if (Pid == 0)
        {
            const int fd = open(lockPath.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
            const char held = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? 1 : 0;
            if (write(ready[1], &held, 1) != 1)
                _exit(1);
            for (;;)
                pause();
        }
        close(ready[1]);
        char held = 0;
        Holds = Pid > 0 && read(ready[0], &held, 1) == 1 && held == 1;
        close(ready[0]);
    }
    ~VLockHolder()
    {
        if (Pid <= 0)
            return;
        kill(Pid, SIGKILL);
        int status = 0;
        while (waitpid(Pid, &status, 0) < 0 && errno == EINTR)
        {
        }
    }

    pid_t Pid = -1;
    bool Holds = false;
};

} // namespace Ostrolux::Test
