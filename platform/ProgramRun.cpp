/*
 * Starts child programs with posix_spawn, searching PATH only for bare names. StartProgram spawns
 * with standard input on /dev/null and leaves a detached thread to wait for the child.
 * RunProgramCaptured makes pipes, maps them onto descriptors 0 to 2 through spawn file actions,
 * can put the child in a new process group, and closes the child's pipe ends here. A poll loop
 * then writes the input and drains the outputs until every pipe end is closed or the deadline
 * passes; the child is then waited for, blocking or by polling, and killed with its group on
 * timeout.
 */
#include "platform/ProgramRun.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

// The process environment, passed to the child when no environment list is given.
extern char** environ;

namespace Platform
{

namespace
{

using Clock = std::chrono::steady_clock;

// Leaves -1 behind, so closing the same end again, as closeAll does after earlier closes, does
// nothing.
void CloseOnce(int& fd)
{
    if (fd >= 0)
        close(fd);
    fd = -1;
}

// The strings as a null-terminated array of pointers for the spawn call.
std::vector<char*> Pointers(const std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    // One extra slot for the null pointer that ends argv and envp arrays; the pointers refer into
    // strings that must outlive the spawn call.
    pointers.reserve(strings.size() + 1);
    for (const std::string& text : strings)
        pointers.push_back(const_cast<char*>(text.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

// Spawns the file with the file actions and attributes; returns 0 or the error.
int Spawn(pid_t& pid, const std::string& file, const std::vector<std::string>& arguments, bool searchPath,
          const std::vector<std::string>* environment, const posix_spawn_file_actions_t* actions,
          const posix_spawnattr_t* attributes)
{
    // An empty argument list gives argv {file}, e.g. file "ls" runs with argv {"ls"}.
    const std::vector<std::string> argv = arguments.empty() ? std::vector<std::string>{file} : arguments;
    const std::vector<char*> argPointers = Pointers(argv);
    const std::vector<char*> envPointers = environment ? Pointers(*environment) : std::vector<char*>();
    char* const* env = environment ? envPointers.data() : environ;
    // "./tool" or "/bin/ls" contain '/' and go to posix_spawn as given, even with searchPath.
    if (searchPath && file.find('/') == std::string::npos)
        return posix_spawnp(&pid, file.c_str(), actions, attributes, argPointers.data(), env);
    return posix_spawn(&pid, file.c_str(), actions, attributes, argPointers.data(), env);
}

// Waits for the child: its wait status; -1 (no normal exit) when it cannot be waited for; nothing
// when, with WNOHANG, it is still running.
std::optional<int> Reap(pid_t pid, int options)
{
    int status = 0;
    for (;;)
    {
        const pid_t result = waitpid(pid, &status, options);
        if (result == pid)
            return status;
        // Only with WNOHANG, while the child still runs.
        if (result == 0)
            return std::nullopt;
        // EINTR retries the wait; any other failure, such as ECHILD, is reported as -1.
        if (errno != EINTR)
            return -1;
    }
}

// Appends what fits below the limit.
void Keep(std::string& stream, const char* data, size_t size, size_t limit)
{
    // E.g. limit 100, stream 90 bytes, 30 read: 10 appended, 20 dropped; the read still empties
    // the pipe.
    const size_t room = stream.size() < limit ? limit - stream.size() : 0;
    stream.append(data, std::min(size, room));
}

// Reads once from the descriptor into the stream; closes it at its end or on an error.
void Drain(int& fd, std::string& stream, size_t limit)
{
    char buffer[65536];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0)
        Keep(stream, buffer, static_cast<size_t>(n), limit);
    else if (n == 0 || errno != EINTR)
        CloseOnce(fd);
}

} // namespace

std::vector<std::string> MakeEnvironment(const std::vector<std::string>& changes)
{
    std::vector<std::string> environment;
    for (char** variable = environ; variable && *variable; ++variable)
        environment.emplace_back(*variable);
    for (const std::string& change : changes)
    {
        // "PATH=/bin" and "PATH" both give the prefix "PATH=", since find returns npos for the
        // bare name and substr then takes all of it.
        const std::string prefix = change.substr(0, change.find('=')) + '=';
        // Removes every entry of that name, duplicates included, before the new one is appended.
        std::erase_if(environment, [&](const std::string& variable) { return variable.starts_with(prefix); });
        if (change.find('=') != std::string::npos)
            environment.push_back(change);
    }
    return environment;
}

int StartProgram(const std::string& file, const std::vector<std::string>& arguments)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    const int error = Spawn(pid, file, arguments, true, nullptr, &actions, nullptr);
    // Destroyed before the error check, so a failed start does not leak the actions.
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return error;
    try
    {
        // The thread keeps only the pid and blocks in waitpid until the child ends.
        std::thread([pid] { Reap(pid, 0); }).detach();
    }
    catch (const std::system_error&)
    {
        // No thread to wait: the child stays a zombie until this process ends.
    }
    return 0;
}

VCapturedRun RunProgramCaptured(const std::string& file, const std::vector<std::string>& arguments,
                                const VCaptureOptions& options)
{
    VCapturedRun run;
    // -1 marks ends never opened; poll skips negative descriptors and CloseOnce ignores them.
    int input[2] = {-1, -1};
    int output[2] = {-1, -1};
    int errors[2] = {-1, -1};
    const auto closeAll = [&]
    {
        for (int* pipeEnds : {input, output, errors})
        {
            CloseOnce(pipeEnds[0]);
            CloseOnce(pipeEnds[1]);
        }
    };
    // The input pipe exists only for non-empty Input and the error pipe only with CaptureErrors.
    if ((!options.Input.empty() && pipe2(input, O_CLOEXEC) != 0) || pipe2(output, O_CLOEXEC) != 0 ||
        (options.CaptureErrors && pipe2(errors, O_CLOEXEC) != 0))
    {
        run.StartError = errno;
        closeAll();
        return run;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input[0] >= 0)
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    if (errors[1] >= 0)
        posix_spawn_file_actions_adddup2(&actions, errors[1], 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    const bool limited = options.TimeLimitMs >= 0;
    if (limited)
    {
        // Group 0 makes a new group whose id is the child's pid, the group that kill(-pid) reaches
        // later.
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    const std::optional<std::vector<std::string>> environment =
        options.EnvironmentChanges.empty() ? std::nullopt
                                           : std::optional(MakeEnvironment(options.EnvironmentChanges));
    pid_t pid = 0;
    run.StartError = Spawn(pid, file, arguments, options.SearchPath, environment ? &*environment : nullptr,
                           &actions, &attributes);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // This process must drop the child's ends: otherwise the output reads would never see end of
    // file, and writes to a child that has gone would not fail.
    CloseOnce(input[0]);
    CloseOnce(output[1]);
    CloseOnce(errors[1]);
    if (run.StartError != 0)
    {
        closeAll();
        return run;
    }

    const Clock::time_point deadline =
        Clock::now() + std::chrono::milliseconds(std::max(options.TimeLimitMs, 0));
    // -1 tells poll to wait without limit; otherwise the milliseconds left, never below 0.
    const auto remainingMs = [&]() -> int
    {
        if (!limited)
            return -1;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        return static_cast<int>(std::max<long long>(left, 0));
    };

    // Write the input and read both outputs together, so that neither side can block the other; a
    // child that ends without reading all of its input must not end this process with SIGPIPE.
    struct sigaction ignore = {};
    struct sigaction previous = {};
    ignore.sa_handler = SIG_IGN;
    const bool writesInput = input[1] >= 0;
    // SIGPIPE is ignored for the whole process only while input is written; it is restored after
    // the loop.
    if (writesInput)
        sigaction(SIGPIPE, &ignore, &previous);
    size_t written = 0;
    while (input[1] >= 0 || output[0] >= 0 || errors[0] >= 0)
    {
        // Closing once everything is written lets the child see end of file on its input.
        if (input[1] >= 0 && written == options.Input.size())
            CloseOnce(input[1]);
        const int timeout = remainingMs();
        // With a limit, 0 means the deadline has passed.
        if (limited && timeout == 0)
        {
            run.TimedOut = true;
            break;
        }
        pollfd fds[3] = {{input[1], POLLOUT, 0}, {output[0], POLLIN, 0}, {errors[0], POLLIN, 0}};
        const int ready = poll(fds, 3, timeout);
        if (ready < 0 && errno != EINTR)
            break;
        // 0 is a poll timeout or EINTR; the loop checks the deadline again.
        if (ready <= 0)
            continue;
        // POLLERR and POLLHUP also lead to a write, whose EPIPE error then closes the end.
        if (fds[0].revents & (POLLOUT | POLLERR | POLLHUP))
        {
            const ssize_t n = write(input[1], options.Input.data() + written, options.Input.size() - written);
            if (n > 0)
                written += static_cast<size_t>(n);
            else if (n < 0 && errno != EINTR && errno != EAGAIN)
                CloseOnce(input[1]);
        }
        if (fds[1].revents & (POLLIN | POLLERR | POLLHUP))
            Drain(output[0], run.Output, options.OutputLimit);
        if (fds[2].revents & (POLLIN | POLLERR | POLLHUP))
            Drain(errors[0], run.ErrorOutput, options.OutputLimit);
    }
    // Closes the read ends still open after a timeout or a failed poll.
    closeAll();
    if (writesInput)
        sigaction(SIGPIPE, &previous, nullptr);

    // The outputs are closed; the child may still be running (it closed them, or handed them on).
    std::optional<int> status;
    if (!run.TimedOut && !limited)
        status = Reap(pid, 0);
    // waitpid has no timeout, so a limited run checks with WNOHANG every 10 ms until the child
    // exits or the deadline passes.
    while (!run.TimedOut && limited && !status)
    {
        status = Reap(pid, WNOHANG);
        if (status)
            break;
        if (remainingMs() == 0)
            run.TimedOut = true;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (run.TimedOut)
    {
        // kill(-pid) reaches everything still in the child's group; kill(pid) also reaches the
        // child if it has moved to another group.
        kill(-pid, SIGKILL);
        kill(pid, SIGKILL);
        // Waited for so no zombie stays; ExitStatus stays -1.
        Reap(pid, 0);
        return run;
    }
    // A child ended by a signal, or one that could not be waited for, leaves ExitStatus at -1.
    if (status && WIFEXITED(*status))
        run.ExitStatus = WEXITSTATUS(*status);
    return run;
}

} // namespace Platform
