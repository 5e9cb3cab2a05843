#include "tests/support/ChildProcess.h"

#include "platform/ProgramRun.h"

#include <cstdlib>

namespace Ostrolux::Test
{

namespace
{

VProgramResult Run(const std::vector<std::string>& arguments, const Platform::VCaptureOptions& options)
{
    VProgramResult result;
    if (arguments.empty())
        return result;
    const Platform::VCapturedRun run = Platform::RunProgramCaptured(arguments[0], arguments, options);
    result.ExitStatus = run.ExitStatus;
    result.Output = run.Output;
    result.ErrorOutput = run.ErrorOutput;
    result.TimedOut = run.TimedOut;
    return result;
}

} // namespace

VProgramResult RunProgram(const std::vector<std::string>& arguments, std::string_view input)
{
    Platform::VCaptureOptions options;
    options.SearchPath = true;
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
