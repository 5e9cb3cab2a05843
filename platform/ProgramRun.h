#pragma once

// Starting other programs in place of ShellExecute and CreateProcess: posix_spawn with an argument
// vector and no shell, so no text that reaches an argument can change what runs. Two forms: a start
// that does not wait (the child is reaped in the background, so no zombie stays behind), and a run
// that waits for the child and captures what it prints, with a time limit after which the child and
// everything it started are killed.
//
// Standard input of a started program is /dev/null unless input is given. Descriptors of this
// process are not inherited (they are opened with O_CLOEXEC throughout the system).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace Platform
{

// The environment of a started program: this process's variables with the changes applied in order;
// "NAME=value" sets a variable, "NAME" alone removes it.
std::vector<std::string> MakeEnvironment(const std::vector<std::string>& changes);

// Starts the program file with the arguments (argv[0] included; an empty list passes the file as
// argv[0]) and returns at once. A file without '/' is looked up on PATH. Returns 0 or the errno value
// of the failed start; the child is reaped by a background thread when it ends.
int StartProgram(const std::string& file, const std::vector<std::string>& arguments);

struct VCaptureOptions
{
    // Look a file without '/' up on PATH.
    bool SearchPath = false;
    // Changes to this process's environment (MakeEnvironment).
    std::vector<std::string> EnvironmentChanges;
    // Written to the child's standard input, which is then closed.
    std::string_view Input;
    // Milliseconds after which the child is killed (with its process group); negative: no limit.
    int TimeLimitMs = -1;
    // Bytes kept of each output stream; the rest is read and dropped, so the child never blocks on a
    // full pipe.
    size_t OutputLimit = SIZE_MAX;
    // Capture the standard error too; otherwise the child writes to this process's standard error.
    bool CaptureErrors = false;
};

struct VCapturedRun
{
    // 0, or the errno value of a failed start.
    int StartError = 0;
    // The child was still running at the time limit and was killed.
    bool TimedOut = false;
    // The exit code of a child that exited by itself, else -1.
    int ExitStatus = -1;
    std::string Output;
    std::string ErrorOutput;
};

// Runs the program (arguments as for StartProgram, argv[0] first) and waits for it within the time
// limit, draining its output meanwhile. The child has ended and been reaped when this returns. With
// a time limit the child runs in a process group of its own, which is killed as a whole.
VCapturedRun RunProgramCaptured(const std::string& file, const std::vector<std::string>& arguments,
                                const VCaptureOptions& options);

} // namespace Platform
