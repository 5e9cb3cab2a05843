#pragma once

#include <string>
#include <string_view>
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

// The repository's root folder: $OSTROLUX_SOURCE_DIR when set, else found from this file's path.
std::string SourceFolder();

} // namespace Ostrolux::Test
