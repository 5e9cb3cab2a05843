#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Ostrolux::Test
{

// What a program run by RunProgram did: its exit status (-1 when it could not be started or did not
// exit normally) and everything it wrote to its standard output.
struct VProgramResult
{
    int ExitStatus = -1;
    std::string Output;
};

// Runs a program found on PATH with an argument vector (no shell), feeds it input on its standard
// input and waits for it to end.
VProgramResult RunProgram(const std::vector<std::string>& arguments, std::string_view input = {});

// The repository's root folder: $OSTROLUX_SOURCE_DIR when set, else found from this file's path.
std::string SourceFolder();

} // namespace Ostrolux::Test
