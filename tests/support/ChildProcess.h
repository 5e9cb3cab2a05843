#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace Ostrolux::Test
{

// What a program run by RunProgram did: its exit status (-1 when it could not be started, did not
// exit normally or was killed at its time limit) and everything it wrote to its standard output.
struct VProgramResult
{
    int ExitStatus = -1;
    std::string Output;
    // Its standard error (captured by the form with options only).
    std::string ErrorOutput;
    // It was still running at the time limit and was killed.
    bool TimedOut = false;
    // The signal that ended it (the forked forms below), 0 when none did.
    int Signal = 0;
};

// Runs a program found on PATH with an argument vector (no shell), feeds it input on its standard
// input and waits for it to end.
VProgramResult RunProgram(const std::vector<std::string>& arguments, std::string_view input = {});

struct VRunOptions
{
    // Changes to this process's environment: "NAME=value" sets a variable, "NAME" alone removes it.
    std::vector<std::string> Environment;
    // Milliseconds after which the program and what it started are killed.
    int TimeLimitMs = 60000;
    std::string_view Input;
};

// The same with a changed environment and a time limit, capturing the standard error too.
VProgramResult RunProgram(const std::vector<std::string>& arguments, const VRunOptions& options);

// Runs the function in a forked child process, as the unprivileged user and group 65534 when this
// process is root (root may write any file), else as this process's user. Output is what the function
// returned; ExitStatus is 0 when that came back whole, 3 when the child could not give up root's
// rights, 4 when it could not send the answer, 5 when the function threw, and -1 when no child could
// be started or it did not exit normally. The function runs only when the calling process has no
// other thread (a forked child could hang on a lock another thread held): else ExitStatus is -1 and
// Output says why.
VProgramResult RunAsUnprivilegedUser(const std::function<std::string()>& body);
// The same as this process's own user, whoever that is.
VProgramResult RunInChildProcess(const std::function<std::string()>& body);

// Runs the function in a forked child process in which every call of the system call (its number,
// SYS_flock for instance) fails with the errno value, as on a file system that refuses it. The result
// as above; ExitStatus 3 when the filter could not be installed.
VProgramResult RunWithFailingSystemCall(long systemCall, int error, const std::function<std::string()>& body);

// A program running beside the test: started with an argument vector (the program by its path, no
// shell) and this process's environment with changes (Platform::MakeEnvironment: "NAME=value" sets,
// "NAME" removes); its standard input reads nothing, its output goes where the test's goes. A child
// still running when the object goes is killed (SIGKILL) and reaped, so no test leaves one behind.
class VChildProcess
{
public:
    VChildProcess(const std::vector<std::string>& arguments, const std::vector<std::string>& environment);
    ~VChildProcess();
    VChildProcess(const VChildProcess&) = delete;
    VChildProcess& operator=(const VChildProcess&) = delete;

    bool IsStarted() const { return Pid > 0; }
    // Sends the signal while the child has not been reaped; false otherwise.
    bool Signal(int signal);
    // Waits at most timeout for the child to end: its exit code, or minus the signal that ended it;
    // nullopt when it still runs (or never started). Once reaped, the same answer again.
    std::optional<int> WaitForExit(std::chrono::milliseconds timeout);

private:
    pid_t Pid = -1;
    std::optional<int> Ended;
};

// The repository's root folder: $OSTROLUX_SOURCE_DIR when set, else found from this file's path.
std::string SourceFolder();

} // namespace Ostrolux::Test
