// The staged program Kestrune.exe: its version block, the exit codes of its command lines, and the
// silent check without a display.
#include "foundation/system/VersionInfo.h"
#include "foundation/text/Encoding.h"
#include "tests/support/ChildProcess.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace
{

using Ostrolux::Test::RunProgram;
using Ostrolux::Test::VProgramResult;
using Ostrolux::Test::VRunOptions;

// The staged program's path, supplied at compile time through the KESTRUNE_PROGRAM macro.
const std::string Program = KESTRUNE_PROGRAM;

// No display of any kind: a program that tried to open a window would fail.
VProgramResult RunWithoutDisplay(std::vector<std::string> arguments)
{
    // The program's own path goes first, as the first element of the command line.
    arguments.insert(arguments.begin(), Program);
    VRunOptions options;
    // The display variables are listed as bare names, not NAME=value entries, which is how the
    // child gets no display.
    options.Environment = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
    // A program that waits forever ends as timed out after a minute instead of holding up the
    // suite.
    options.TimeLimitMs = 60000;
    return RunProgram(arguments, options);
}

TEST(KestruneProgram, IsStagedWithTheUpdatersVersionBlock)
{
    // The build must stage the program in this folder layout.
    EXPECT_NE(Program.find("/stage/Quorvane Software/Quorvane Updater/Kestrune.exe"), std::string::npos);
    const Ostrolux::VVersionInfo info(Ostrolux::Utf8ToWide(Program));
    ASSERT_TRUE(info.IsValid());
    EXPECT_EQ(info.GetFileDescription(), L"Quorvane Software Updater");
    EXPECT_EQ(info.GetProductName(), L"Kestrune");
    EXPECT_EQ(info.GetInternalName(), L"Kestrune");
    EXPECT_EQ(info.GetOriginalFilename(), L"Kestrune.exe");
}

// Each line has a second mode word; a repeated /check counts, and so do an unslashed check:silent
// and an upper-case /INSTALL. Each such line must end with 255 and write nothing to either stream.
TEST(KestruneProgram, ASecondModeWordEndsWith255ShowingNothing)
{
    const std::vector<std::vector<std::string>> lines = {
        {"/check", "/install"}, {"/check", "/check"}, {"check:silent", "/OXVersion:9.1.2.3", "/INSTALL"}};
    for (const std::vector<std::string>& line : lines)
    {
        const VProgramResult result = RunWithoutDisplay(line);
        EXPECT_EQ(result.ExitStatus, 255) << line[0] << " " << line[1];
        EXPECT_EQ(result.Output, "");
        EXPECT_EQ(result.ErrorOutput, "");
    }
}

// Letter case is ignored, the slash is optional and extra arguments are accepted. An exit status
// of 0 without a display shows that the silent check opens no window.
TEST(KestruneProgram, TheSilentCheckRunsWithoutADisplayAndEndsWith0)
{
    const std::vector<std::vector<std::string>> lines = {
        {"/check:silent"}, {"/CHECK:SILENT"}, {"Check:Silent", "/OXVersion:9.1.2.3", "/Beta:false"}};
    for (const std::vector<std::string>& line : lines)
    {
        const VProgramResult result = RunWithoutDisplay(line);
        EXPECT_FALSE(result.TimedOut);
        EXPECT_EQ(result.ExitStatus, 0) << line[0] << "\n" << result.ErrorOutput;
    }
}

} // namespace
