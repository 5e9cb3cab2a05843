/*
 * Runs programs and test code in other processes. RunProgram hands a command line to the
 * platform's captured run and copies its result. RunInChild forks only when the test process has a
 * single thread, runs a preparation step and then a body in the child, and sends the body's text
 * back through a pipe, with the child's exit status or signal reported to the parent. Preparation
 * steps either drop root privileges or install a seccomp filter that makes one system call fail.
 * VChildProcess spawns a program whose exit is polled and which is killed and reaped on
 * destruction.
 */
#include "tests/support/ChildProcess.h"

#include "platform/ProgramRun.h"

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <iterator>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <spawn.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace Ostrolux::Test
{

namespace
{

VProgramResult Run(const std::vector<std::string>& arguments, const Platform::VCaptureOptions& options)
{
    VProgramResult result;
    // An empty command line starts nothing and returns the default result.
    if (arguments.empty())
        return result;
    const Platform::VCapturedRun run = Platform::RunProgramCaptured(arguments[0], arguments, options);
    result.ExitStatus = run.ExitStatus;
    result.Output = run.Output;
    result.ErrorOutput = run.ErrorOutput;
    result.TimedOut = run.TimedOut;
    return result;
}

// The strings as the null-terminated pointer array that the exec functions take.
std::vector<char*> PointersOf(std::vector<std::string>& strings)
{
    // The pointers point into strings, so strings must outlive the array and must not be changed
    // while it is used.
    std::vector<char*> pointers;
    for (std::string& text : strings)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

VProgramResult RunProgram(const std::vector<std::string>& arguments, std::string_view input)
{
    Platform::VCaptureOptions options;
    options.SearchPath = true;
    // This overload leaves error output uncaptured, unlike the one taking VRunOptions.
    options.Input = input;
    return Run(arguments, options);
}

VProgramResult RunProgram(const std::vector<std::string>& arguments, const VRunOptions& options)
{
    Platform::VCaptureOptions captureOptions;
    captureOptions.SearchPath = true;
    captureOptions.Input = options.Input;
    captureOptions.EnvironmentChanges = options.Environment;
    captureOptions.TimeLimitMs = options.TimeLimitMs;
    captureOptions.CaptureErrors = true;
    return Run(arguments, captureOptions);
}

namespace
{

// The threads of this process (1 when /proc cannot tell).
size_t ThreadCount()
{
    std::error_code error;
    size_t count = 0;
    // An error on opening or stepping ends the count; a count of 0 means /proc could not be read
    // and is reported as 1.
    for (std::filesystem::directory_iterator it("/proc/self/task", error), end; !error && it != end;
         it.increment(error))
        ++count;
    return count == 0 ? 1 : count;
}

// Runs the body in a forked child after prepare (false: exit status 3) and returns its answer.
VProgramResult RunInChild(const std::function<bool()>& prepare, const std::function<std::string()>& body)
{
    VProgramResult result;
    // A child forked beside other threads inherits whatever lock one of them held at that moment (the
    // sanitizer's allocator among them) and may wait for it for ever: the body runs only when this is
    // the process's one thread.
    if (const size_t threads = ThreadCount(); threads > 1)
    {
        result.Output = "not forked: the test process runs " + std::to_string(threads) +
                        " threads, and a child forked beside them can hang on a lock one of them holds";
        return result;
    }
    int channel[2];
    // O_CLOEXEC keeps the pipe from leaking into programs the body may start.
    if (pipe2(channel, O_CLOEXEC) != 0)
        return result;
    const pid_t child = fork();
    // Child exit codes: 3 when prepare fails, 5 when the body throws, 4 when the answer cannot be
    // written, 0 on success; _exit skips destructors and exit handlers copied from the test
    // process.
    if (child == 0)
    {
        close(channel[0]);
        if (!prepare())
            _exit(3);
        std::string answer;
        try
        {
            answer = body();
        }
        catch (...)
        {
            _exit(5);
        }
        // Writes may be partial, so the loop goes on from sent; an interrupted write is retried.
        for (size_t sent = 0; sent < answer.size();)
        {
            const ssize_t n = write(channel[1], answer.data() + sent, answer.size() - sent);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                _exit(4);
            sent += static_cast<size_t>(n);
        }
        _exit(0);
    }
    // The parent closes its write end before reading, so read returns 0 once the child exits; with
    // it open the read loop would never end.
    close(channel[1]);
    if (child < 0)
    {
        close(channel[0]);
        return result;
    }
    char buffer[256];
    // Reads until end of file, retrying on EINTR and stopping on any other error.
    for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) != 0;)
    {
        if (n > 0)
            result.Output.append(buffer, static_cast<size_t>(n));
        else if (errno != EINTR)
            break;
    }
    close(channel[0]);
    int status = 0;
    // The child is reaped so it leaves no zombie; a normal exit fills ExitStatus, a killed child
    // fills Signal.
    while (waitpid(child, &status, 0) < 0)
    {
        if (errno != EINTR)
            return result;
    }
    if (WIFEXITED(status))
        result.ExitStatus = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.Signal = WTERMSIG(status);
    return result;
}

} // namespace

VProgramResult RunAsUnprivilegedUser(const std::function<std::string()>& body)
{
    // A process not running as root runs the body as is; as root the group is changed before the
    // user, since after setuid the process no longer has the right to change its group.
    return RunInChild([] { return geteuid() != 0 || (setgid(65534) == 0 && setuid(65534) == 0); }, body);
}

VProgramResult RunWithFailingSystemCall(long systemCall, int error, const std::function<std::string()>& body)
{
    return RunInChild(
        [systemCall, error]
        {
            // The filter loads the system call number, returns the given errno for a match and
            // allows every other call; the errno is masked to the data bits of the return value.
            sock_filter filter[] = {
                BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
                BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(systemCall), 0, 1),
                BPF_STMT(BPF_RET | BPF_K,
                         SECCOMP_RET_ERRNO | (static_cast<uint32_t>(error) & SECCOMP_RET_DATA)),
                BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
            };
            const sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
            // PR_SET_NO_NEW_PRIVS must be set before a process without privileges may install a
            // filter, which then holds for the rest of the child.
            return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
                   prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
        },
        body);
}

VProgramResult RunInChildProcess(const std::function<std::string()>& body)
{
    return RunInChild([] { return true; }, body);
}

VChildProcess::VChildProcess(const std::vector<std::string>& arguments,
                             const std::vector<std::string>& environment)
{
    if (arguments.empty())
        return;
    // Copies are taken because the exec arrays need mutable char pointers.
    std::vector<std::string> argumentCopy = arguments;
    std::vector<std::string> variables = Platform::MakeEnvironment(environment);
    const std::vector<char*> argv = PointersOf(argumentCopy);
    const std::vector<char*> envp = PointersOf(variables);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The program's standard input reads from /dev/null, so it never waits for input from the
    // test.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    // posix_spawn does not search the path, so arguments[0] must be a path to the program; on
    // failure Pid is not set.
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0)
        Pid = pid;
    posix_spawn_file_actions_destroy(&actions);
}

VChildProcess::~VChildProcess()
{
    // A program still running is killed and reaped so it neither outlives the test nor stays a
    // zombie.
    if (Pid > 0 && !Ended)
    {
        kill(Pid, SIGKILL);
        int status = 0;
        while (waitpid(Pid, &status, 0) < 0 && errno == EINTR)
        {
        }
    }
}

bool VChildProcess::Signal(int signal)
{
    return Pid > 0 && !Ended && kill(Pid, signal) == 0;
}

std::optional<int> VChildProcess::WaitForExit(std::chrono::milliseconds timeout)
{
    // Once ended, the stored result is returned again without waiting.
    if (Pid <= 0 || Ended)
        return Ended;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;)
    {
        int status = 0;
        // Polls with WNOHANG every 20 ms until the child is reaped or the deadline passes; a
        // timeout of 0 polls once.
        const pid_t reaped = waitpid(Pid, &status, WNOHANG);
        if (reaped == Pid)
        {
            // Holds the exit status, or the negated signal number for a killed child, so SIGKILL
            // gives -9.
            Ended = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
            return Ended;
        }
        if (reaped < 0 && errno != EINTR)
            return std::nullopt;
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::string SourceFolder()
{
    // OSTROLUX_SOURCE_DIR, when set and not empty, wins over the folder set by the build.
    if (const char* folder = std::getenv("OSTROLUX_SOURCE_DIR"); folder && *folder)
        return folder;
#ifdef OSTROLUX_SOURCE_FOLDER
    // Set by the build: __FILE__ may be relative to the build folder (a compiler cache rewrites
    // absolute paths so that worktrees share its entries).
    return OSTROLUX_SOURCE_FOLDER;
#else
    std::string file = __FILE__;
    // The path of this file is cut before /tests/, so /src/x/tests/support/ChildProcess.cpp gives
    // /src/x.
    return file.substr(0, file.rfind("/tests/"));
#endif
}

} // namespace Ostrolux::Test
