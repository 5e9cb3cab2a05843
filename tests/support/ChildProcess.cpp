#include "tests/support/ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Ostrolux::Test
{

namespace
{

// Closes the descriptor once.
void CloseOnce(int& fd)
{
    if (fd >= 0)
        close(fd);
    fd = -1;
}

} // namespace

VProgramResult RunProgram(const std::vector<std::string>& arguments, std::string_view input)
{
    VProgramResult result;
    int toChild[2] = {-1, -1};
    int fromChild[2] = {-1, -1};
    if (arguments.empty() || pipe2(toChild, O_CLOEXEC) != 0)
        return result;
    if (pipe2(fromChild, O_CLOEXEC) != 0)
    {
        CloseOnce(toChild[0]);
        CloseOnce(toChild[1]);
        return result;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    CloseOnce(toChild[0]);
    CloseOnce(fromChild[1]);

    // Write the input and read the output together, so that neither side can block the other; a
    // program that ends without reading all of its input must not end this process with SIGPIPE.
    struct sigaction ignore = {};
    struct sigaction previous = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &previous);
    std::size_t written = 0;
    while (spawned == 0 && (toChild[1] >= 0 || fromChild[0] >= 0))
    {
        if (toChild[1] >= 0 && written == input.size())
            CloseOnce(toChild[1]);
        pollfd fds[2] = {{toChild[1], POLLOUT, 0}, {fromChild[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0)
        {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[0].revents & (POLLOUT | POLLERR | POLLHUP))
        {
            const ssize_t n = write(toChild[1], input.data() + written, input.size() - written);
            if (n > 0)
                written += static_cast<std::size_t>(n);
            else
                CloseOnce(toChild[1]);
        }
        if (fds[1].revents & (POLLIN | POLLERR | POLLHUP))
        {
            char buffer[4096];
            const ssize_t n = read(fromChild[0], buffer, sizeof buffer);
            if (n > 0)
                result.Output.append(buffer, static_cast<std::size_t>(n));
            else
                CloseOnce(fromChild[0]);
        }
    }
    CloseOnce(toChild[1]);
    CloseOnce(fromChild[0]);
    sigaction(SIGPIPE, &previous, nullptr);

    int status = 0;
    if (spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        result.ExitStatus = WEXITSTATUS(status);
    return result;
}

std::string SourceFolder()
{
    if (const char* folder = std::getenv("OSTROLUX_SOURCE_DIR"); folder && *folder)
        return folder;
#ifdef OSTROLUX_SOURCE_FOLDER
    // Set by the build: __FILE__ may be relative to the build folder (a compiler cache rewrites
    // absolute paths so that worktrees share its entries).
    return OSTROLUX_SOURCE_FOLDER;
#else
    std::string file = __FILE__;
    return file.substr(0, file.rfind("/tests/"));
#endif
}

} // namespace Ostrolux::Test
