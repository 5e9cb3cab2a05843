// Starting programs without a shell: the captured run's outputs, limits, environment and time limit,
// and the start that does not wait.
#include "platform/ProgramRun.h"

#include "tests/support/LoadedMachine.h"
#include "tests/support/TempFolder.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace
{

using Ostrolux::Test::VTempFolder;
using Platform::RunProgramCaptured;
using Platform::VCapturedRun;
using Platform::VCaptureOptions;

VCapturedRun RunShell(const std::string& script, VCaptureOptions options = {})
{
    return RunProgramCaptured("/bin/sh", {"sh", "-c", script}, options);
}

TEST(ProgramRun, CapturesTheOutputsAndTheExitCode)
{
    VCaptureOptions options;
    options.CaptureErrors = true;
    const VCapturedRun run = RunShell("printf out; printf err >&2; exit 3", options);
    EXPECT_EQ(run.StartError, 0);
    EXPECT_FALSE(run.TimedOut);
    EXPECT_EQ(run.ExitStatus, 3);
    EXPECT_EQ(run.Output, "out");
    EXPECT_EQ(run.ErrorOutput, "err");

    options.Input = "line one\nline two\n";
    EXPECT_EQ(RunProgramCaptured("cat", {"cat"}, options).StartError, ENOENT); // not looked up on PATH
    options.SearchPath = true;
    EXPECT_EQ(RunProgramCaptured("cat", {"cat"}, options).Output, "line one\nline two\n");
    // Without input the standard input is empty.
    EXPECT_EQ(RunShell("wc -c | tr -d ' '").Output, "0\n");

    EXPECT_EQ(RunShell("kill -9 $$").ExitStatus, -1);
}

TEST(ProgramRun, OutputBeyondTheLimitIsReadAndDropped)
{
    VCaptureOptions options;
    options.OutputLimit = 1000;
    options.CaptureErrors = true;
    const VCapturedRun run =
        RunShell("head -c 500000 /dev/zero; head -c 300000 /dev/zero >&2; exit 0", options);
    EXPECT_EQ(run.ExitStatus, 0);
    EXPECT_EQ(run.Output, std::string(1000, '\0'));
    EXPECT_EQ(run.ErrorOutput, std::string(1000, '\0'));
}

TEST(ProgramRun, EnvironmentChangesSetAndRemoveVariables)
{
    setenv("OSTROLUX_PROGRAM_RUN_TEST", "inherited", 1);
    setenv("OSTROLUX_PROGRAM_RUN_GONE", "inherited", 1);
    VCaptureOptions options;
    options.EnvironmentChanges = {"OSTROLUX_PROGRAM_RUN_TEST=changed", "OSTROLUX_PROGRAM_RUN_GONE"};
    EXPECT_EQ(RunShell("printf '%s|%s' \"$OSTROLUX_PROGRAM_RUN_TEST\" \"${OSTROLUX_PROGRAM_RUN_GONE-unset}\"",
                       options)
                  .Output,
              "changed|unset");
    EXPECT_EQ(RunShell("printf %s \"$OSTROLUX_PROGRAM_RUN_TEST\"").Output, "inherited");
    unsetenv("OSTROLUX_PROGRAM_RUN_TEST");
    unsetenv("OSTROLUX_PROGRAM_RUN_GONE");
}

// Whether the process ends soon after its kill signal, within what a loaded machine needs (a zombie
// that its new parent has not reaped yet counts as ended).
bool Ends(pid_t pid)
{
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(Ostrolux::Test::LoadedMachineWaitMs);
    for (;;)
    {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string pidText, name, state;
        if (!(stat >> pidText >> name >> state) || state == "Z")
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

TEST(ProgramRun, AtTheTimeLimitTheChildAndWhatItStartedAreKilled)
{
    VTempFolder folder;
    VCaptureOptions options;
    options.TimeLimitMs = 2000;
    const auto before = std::chrono::steady_clock::now();
    // The helper keeps the output open after the child has closed its own.
    const VCapturedRun run = RunShell("sleep 60 & echo $! > '" + folder.PathOf("helper") + "'; echo $$ > '" +
                                          folder.PathOf("child") + "'; exec sleep 60 > /dev/null",
                                      options);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(10));
    EXPECT_TRUE(run.TimedOut);
    EXPECT_EQ(run.ExitStatus, -1);
    for (const char* file : {"child", "helper"})
        EXPECT_TRUE(Ends(std::stoi(folder.ReadFile(file)))) << file;

    // A child that ends in time is not touched.
    const VCapturedRun quick = RunShell("exit 4", options);
    EXPECT_FALSE(quick.TimedOut);
    EXPECT_EQ(quick.ExitStatus, 4);
}

TEST(ProgramRun, StartProgramReturnsAtOnce)
{
    VTempFolder folder;
    // The child finishes only once the test has seen StartProgram return and written "go" (it gives up
    // after a minute): a StartProgram that waited for its child would return only then, too late.
    const std::string go = folder.PathOf("go");
    const std::string script = "i=0; while [ ! -e '" + go +
                               "' ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i+1)); done; " + "[ -e '" + go +
                               "' ] && touch '" + folder.PathOf("done") + "'";
    EXPECT_EQ(Platform::StartProgram("/bin/sh", {"sh", "-c", script}), 0);
    folder.WriteFile("go", "");
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(Ostrolux::Test::LoadedMachineWaitMs);
    while (!std::filesystem::exists(folder.PathOf("done")) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(std::filesystem::exists(folder.PathOf("done")));
    EXPECT_EQ(Platform::StartProgram(folder.PathOf("missing"), {}), ENOENT);
}

} // namespace
