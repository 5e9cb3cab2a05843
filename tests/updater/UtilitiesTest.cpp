// The updater's utilities: the server address from the per-user settings, starting programs, running
// a console program and capturing what it prints (with fake children written as shell scripts), the
// program folder and the help topics.
#include "updater/Utilities.h"

#include "foundation/system/RegKey.h"
#include "foundation/text/Encoding.h"
#include "platform/RegistryStore.h"
#include "tests/support/ChmFixture.h"
#include "tests/support/TempFolder.h"
#include "tests/support/qt/MessageBoxRecorder.h"
#include "toolkit/help/HtmlHelp.h"

#include <QTest>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

namespace
{

using Ostrolux::HKEY_CURRENT_USER;
using Ostrolux::VRegKey;
using Ostrolux::Test::VMessageBoxRecorder;
using Ostrolux::Test::VTempFolder;

// Each test gets its own registry folder, and the cached address is forgotten before and after, so
// no test sees an address another one read.
class ServerAddress : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The registry keys of these tests are kept in the temporary folder.
        Platform::SetRegistryFolder(Folder.Path());
        ForgetServerAddress();
    }
    void TearDown() override
    {
        ForgetServerAddress();
        // Resets the registry folder after use.
        Platform::SetRegistryFolder("");
    }

    VTempFolder Folder;
};

TEST_F(ServerAddress, TheCustomServerCountsOnlyWhenSwitchedOnWithAnAddress)
{
    // The default address is an https URL ending in a slash.
    EXPECT_EQ(std::wstring(DefaultServerAddress).rfind(L"https://", 0), 0u);
    EXPECT_EQ(std::wstring(DefaultServerAddress).back(), L'/');
    struct VCase
    {
        const char* What;
        bool WriteKey;
        std::optional<uint32_t> UseCustomServer;
        std::optional<std::wstring> Server;
        std::wstring Address;
        bool Custom;
    };
    const std::wstring custom = L"http://127.0.0.1:1/";
    // Only UseCustomServer exactly 1 makes the server custom; with no address or an empty one it
    // still counts as custom but the default address is used.
    const VCase cases[] = {
        {"no key", false, std::nullopt, std::nullopt, DefaultServerAddress, false},
        {"switched off", true, 0u, custom, DefaultServerAddress, false},
        {"not exactly 1", true, 2u, custom, DefaultServerAddress, false},
        {"no address", true, 1u, std::nullopt, DefaultServerAddress, true},
        {"empty address", true, 1u, L"", DefaultServerAddress, true},
        {"custom", true, 1u, custom, custom, true},
        {"address without switch", true, std::nullopt, custom, DefaultServerAddress, false},
    };
    for (const VCase& c : cases)
    {
        // The updater's subkey is removed before each case, so no value from the previous case is
        // left.
        VRegKey(HKEY_CURRENT_USER, L"Software\\Quorvane Software", VRegKey::ModeCreate)
            .DeleteSubKeyTree(L"Kestrune");
        if (c.WriteKey)
        {
            VRegKey key(HKEY_CURRENT_USER, L"Software\\Quorvane Software\\Kestrune", VRegKey::ModeCreate);
            if (c.UseCustomServer)
                key.Write(L"UseCustomServer", *c.UseCustomServer);
            if (c.Server)
                key.Write(L"Server", *c.Server);
        }
        // The cached address is dropped so each case reads the key it just wrote.
        ForgetServerAddress();
        EXPECT_EQ(UsesCustomServer(), c.Custom) << c.What;
        EXPECT_EQ(GetServerAddress(), c.Address) << c.What;
    }
}

TEST_F(ServerAddress, TheSettingsAreReadOnce)
{
    VRegKey key(HKEY_CURRENT_USER, L"Software\\Quorvane Software\\Kestrune", VRegKey::ModeCreate);
    key.Write(L"UseCustomServer", uint32_t{1});
    key.Write(L"Server", std::wstring(L"http://127.0.0.1:1/"));
    EXPECT_EQ(GetServerAddress(), L"http://127.0.0.1:1/");
    // After the first read, changes to the key are not seen: both the address and the custom flag
    // stay as first read until ForgetServerAddress.
    key.Write(L"UseCustomServer", uint32_t{0});
    key.Write(L"Server", std::wstring(L"http://127.0.0.1:2/"));
    EXPECT_EQ(GetServerAddress(), L"http://127.0.0.1:1/");
    EXPECT_TRUE(UsesCustomServer());
}

TEST(CommandLineSplitting, BlanksSeparateAndQuotesGroup)
{
    struct VCase
    {
        const wchar_t* Line;
        std::vector<std::wstring> Arguments;
    };
    // Blanks and tabs separate arguments; quotes group and join with text next to them (a"b c"d
    // gives ab cd); an empty quote pair gives an empty argument; a backslash before a blank stays
    // as it is, and an unclosed quote runs to the end.
    const VCase cases[] = {
        {L"", {}},
        {L"  /install ", {L"/install"}},
        {L"/stdout \"/opt/Quorvane Software/Quorvane\"", {L"/stdout", L"/opt/Quorvane Software/Quorvane"}},
        {L"a\"b c\"d\te", {L"ab cd", L"e"}},
        {L"\"\" x", {L"", L"x"}},
        {L"C:\\path\\ \"open", {L"C:\\path\\", L"open"}},
    };
    for (const VCase& c : cases)
        EXPECT_EQ(SplitCommandLine(c.Line), c.Arguments) << Ostrolux::WideToUtf8(c.Line);
}

// A shell script in the folder, marked executable.
std::wstring WriteScript(const VTempFolder& folder, const std::string& name, const std::string& body)
{
    // Adds the sh interpreter line, and 0755 lets the test start the script directly.
    const std::wstring path = folder.WriteFile(name, "#!/bin/sh\n" + body);
    chmod(folder.PathOf(name).c_str(), 0755);
    return path;
}

// Waits a bounded time for the file to appear.
bool WaitForFile(const std::string& path)
{
    // Polls every 10 ms for up to 20 s, processing Qt events meanwhile, and reports whether the
    // file exists at the end.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!std::filesystem::exists(path) && std::chrono::steady_clock::now() < deadline)
        QTest::qWait(10);
    return std::filesystem::exists(path);
}

TEST(RunProgram, TheStarterReceivesTheArgumentsAndItsAnswerIsTheResult)
{
    struct VStart
    {
        std::wstring File;
        std::vector<std::wstring> Arguments;
        bool Elevate;
    };
    std::vector<VStart> starts;
    // Puts a recorder in place of the starter and keeps the previous starter to put it back.
    const VProgramStarter previous = SetProgramStarter(
        [&](const std::wstring& file, const std::vector<std::wstring>& arguments, bool elevate)
        {
            starts.push_back({file, arguments, elevate});
            return !elevate; // the user declines every elevation prompt
        });
    // RunProgram returns the starter's answer, false for the elevated call and true for the other;
    // the argument text arrives split, and empty text gives no arguments.
    EXPECT_FALSE(RunProgram(L"/opt/Kestrune.exe", L"/install", true, false));
    EXPECT_TRUE(RunProgram(L"/opt/Ostrolux.exe", L"", false, false));
    // The starter is put back before the assertions, so a failing ASSERT cannot return early and
    // leave the recorder in place.
    SetProgramStarter(previous);
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[0].File, L"/opt/Kestrune.exe");
    EXPECT_EQ(starts[0].Arguments, std::vector<std::wstring>{L"/install"});
    EXPECT_TRUE(starts[0].Elevate);
    EXPECT_TRUE(starts[1].Arguments.empty());
}

TEST(RunProgram, StartsTheProgramWithoutAShellAndDoesNotWait)
{
    VTempFolder folder;
    // The script writes its argument count and first argument into started.txt next to itself,
    // then sleeps 1 s.
    const std::wstring script =
        WriteScript(folder, "child.sh", "echo \"$#:$1\" > \"$(dirname \"$0\")/started.txt\"\nsleep 1\n");
    const auto before = std::chrono::steady_clock::now();
    // The quoted text arrives as one argument with its semicolon intact; through a shell it would
    // have run touch.
    EXPECT_TRUE(RunProgram(script, L"\"a b; touch injected\"", true, false));
    // Returning well before the script's 1 s sleep ends shows RunProgram does not wait for the
    // child.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(900));
    ASSERT_TRUE(WaitForFile(folder.PathOf("started.txt")));
    QTest::qWait(50); // the line is written right after the file is created
    EXPECT_EQ(folder.ReadFile("started.txt"), "1:a b; touch injected\n");
    EXPECT_FALSE(std::filesystem::exists(folder.PathOf("injected")));

    // A program that does not exist gives false.
    EXPECT_FALSE(RunProgram(folder.WidePathOf("missing.exe"), L"", false, false));
}

TEST(RunAndCaptureOutput, TheResultAndTheTextFollowTheExitCode)
{
    VTempFolder folder;
    struct VCase
    {
        const char* What;
        std::string Body;
        std::wstring Arguments;
        bool Result;
        std::wstring Output;
    };
    // With exit code 0 the result is true and the text is standard output; with code 2 it is false
    // and only the error text is kept; text stops at a zero byte, is decoded as UTF-8, and a child
    // killed by a signal gives false and no text.
    const VCase cases[] = {
        {"ten bytes", "printf 'Kestrune:1'\n", L"", true, L"Kestrune:1"},
        {"error text and code 2", "echo listed\necho 'no such folder' >&2\nexit 2\n", L"", false,
         L"no such folder\n"},
        {"arguments", "printf '%s|' \"$@\"\n", L"/stdout \"/opt/Quorvane Software\"", true,
         L"/stdout|/opt/Quorvane Software|"},
        {"text ends at a zero byte", "printf 'ab\\000cd'\n", L"", true, L"ab"},
        {"UTF-8", "printf 'M\\303\\274ller.exe:1.0'\n", L"", true, L"Müller.exe:1.0"},
        {"killed by a signal", "kill -9 $$\n", L"", false, L""},
    };
    for (const VCase& c : cases)
    {
        const std::wstring script = WriteScript(folder, "child.sh", c.Body);
        // Pre-filled so each case shows the output is replaced, not appended to.
        std::wstring output = L"stale";
        EXPECT_EQ(RunAndCaptureOutput(script, c.Arguments, output), c.Result) << c.What;
        EXPECT_EQ(output, c.Output) << c.What;
    }
    std::wstring output = L"stale";
    // A program that cannot start gives false and clears the output.
    EXPECT_FALSE(RunAndCaptureOutput(folder.WidePathOf("missing.exe"), L"", output));
    EXPECT_EQ(output, L"");
}

TEST(RunAndCaptureOutput, LargeOutputArrivesWholeAndIsCappedAtOneMebibyte)
{
    VTempFolder folder;
    std::wstring output;
    // 204800 bytes arrive complete.
    const std::wstring large = WriteScript(folder, "large.sh", "head -c 204800 /dev/zero | tr '\\000' 'a'\n");
    EXPECT_TRUE(RunAndCaptureOutput(large, L"", output));
    EXPECT_EQ(output, std::wstring(204800, L'a'));

    // 3000000 bytes are cut to CaptureOutputLimit characters, and the call still succeeds.
    const std::wstring huge = WriteScript(folder, "huge.sh", "head -c 3000000 /dev/zero | tr '\\000' 'b'\n");
    EXPECT_TRUE(RunAndCaptureOutput(huge, L"", output));
    EXPECT_EQ(output, std::wstring(CaptureOutputLimit, L'b'));
}

TEST(RunAndCaptureOutput, AChildStillRunningAtTheLimitIsKilledWithWhatItStarted)
{
    VTempFolder folder;
    // The script starts a helper that keeps its output open, then sleeps itself.
    const std::wstring script =
        WriteScript(folder, "sleeper.sh",
                    "printf 'partial'\nsleep 60 &\necho $! > \"$(dirname \"$0\")/helper.pid\"\n"
                    "echo $$ > \"$(dirname \"$0\")/child.pid\"\nexec sleep 60\n");
    std::wstring output = L"stale";
    const auto before = std::chrono::steady_clock::now();
    // The background sleep keeps the output pipe open, so reading never ends on its own; the call
    // gives false only after CaptureTimeLimitMs, within 3 s more, and the partial text is dropped.
    EXPECT_FALSE(RunAndCaptureOutput(script, L"", output));
    const auto elapsed = std::chrono::steady_clock::now() - before;
    EXPECT_GE(elapsed, std::chrono::milliseconds(CaptureTimeLimitMs));
    EXPECT_LT(elapsed, std::chrono::milliseconds(CaptureTimeLimitMs + 3000));
    EXPECT_EQ(output, L"");

    // The child has been killed and reaped (what it started is the platform test's concern).
    EXPECT_EQ(kill(std::stoi(folder.ReadFile("child.pid")), 0), -1);
    // Signal 0 only probes a process; ESRCH means the pid no longer exists, so the child was
    // killed and reaped.
    EXPECT_EQ(errno, ESRCH);
}

TEST(ProgramFolder, IsTheFolderOfTheRunningProgramUnlessSetForTests)
{
    // /proc/self/exe links to the running test binary, and its folder is the expected default.
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe");
    EXPECT_EQ(GetProgramFolder(), Ostrolux::Utf8ToWide(program.parent_path().string()));
    SetProgramFolder(L"/opt/Quorvane Software/Quorvane Updater");
    EXPECT_EQ(GetProgramFolder(), L"/opt/Quorvane Software/Quorvane Updater");
    // An empty folder clears the override.
    SetProgramFolder(L"");
    EXPECT_EQ(GetProgramFolder(), Ostrolux::Utf8ToWide(program.parent_path().string()));
}

TEST(ShowHelp, AMissingHelpFileIsNamedInAWarningAndTheTopicShowsOnceTheFileIsThere)
{
    VTempFolder folder;
    const std::wstring helpFile = folder.WidePathOf("Kestrune.chm");
    VMessageBoxRecorder boxes;
    // Without a help file ShowHelp fails and shows exactly one warning box naming the full path.
    EXPECT_FALSE(ShowHelp(L"/Ostrolux_Window/Introduction.htm", helpFile));
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].Caption, L"Quorvane Software Updater Help");
    EXPECT_EQ(boxes.Calls()[0].Flags, Ostrolux::MB_ICONWARNING | Ostrolux::MB_SETFOREGROUND);
    EXPECT_NE(boxes.Calls()[0].PlainText().find(helpFile + L" was not found"), std::wstring::npos)
        << Ostrolux::WideToUtf8(boxes.Calls()[0].PlainText());

    // Once a valid file is there the topic opens a help window, and no further box appears.
    folder.WriteFile("Kestrune.chm", Ostrolux::Test::MakeChmFile(Ostrolux::Test::MakeHelpTopicsFixture()));
    EXPECT_TRUE(ShowHelp(L"/Ostrolux_Window/Introduction.htm", helpFile));
    EXPECT_NE(Ostrolux::GetHtmlHelpWindow(), nullptr);
    EXPECT_EQ(boxes.Calls().size(), 1u);
    // Unloads help so the window does not outlive the test.
    Ostrolux::UnloadHtmlHelp();
}

} // namespace
