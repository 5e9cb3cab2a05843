// Starting programs: the desktop's start hands every argument over as it is (a real child), a failed
// start says so, and the key-state and process-start seams put the previous function back.
#include "toolkit/application/ProcessStart.h"

#include "foundation/text/Encoding.h"
#include "tests/support/LoadedMachine.h"
#include "tests/support/TempFolder.h"
#include "toolkit/application/KeyState.h"

#include <QTest>
#include <sys/stat.h>

#include <gtest/gtest.h>

namespace Ostrolux
{
namespace
{

TEST(ProcessStart, EveryArgumentArrivesAsOneArgument)
{
    Ostrolux::Test::VTempFolder folder;
    const std::string out = folder.PathOf("arguments.txt");
    // The stand-in writes its argument count and each argument on a line, then renames the file
    // into place so the test never reads half of it.
    const std::wstring script = folder.WriteFile(
        "stand-in.sh", "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"" +
                           out + ".part\"\nmv \"" + out + ".part\" \"" + out + "\"\n");
    ASSERT_EQ(chmod(WideToUtf8(script).c_str(), 0700), 0);

    const std::wstring name = L"/data/a \"quoted\" name; $(touch x) 'ü'.raw";
    ASSERT_TRUE(DesktopStartProcess(script, {name, L"b.raw"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !folder.ReadFile("arguments.txt").empty(); },
                                Ostrolux::Test::LoadedMachineWaitMs));
    EXPECT_EQ(folder.ReadFile("arguments.txt"), "2\n" + WideToUtf8(name) + "\nb.raw\n");

    EXPECT_FALSE(DesktopStartProcess(Utf8ToWide(folder.PathOf("missing")), {}));
}

TEST(ProcessStart, TheSeamsRecordAndRestore)
{
    std::vector<std::wstring> started;
    {
        VScopedProcessStart start(
            [&](const std::wstring& program, const std::vector<std::wstring>&)
            {
                started.push_back(program);
                return false;
            });
        EXPECT_FALSE(StartProcess(L"/nowhere/Quorvane.exe", {}));
        VScopedKeyState keys([](int key) { return key == VK_F8; });
        EXPECT_TRUE(IsKeyDown(VK_F8));
        EXPECT_FALSE(IsKeyDown(VK_CONTROL));
    }
    EXPECT_EQ(started, std::vector<std::wstring>{L"/nowhere/Quorvane.exe"});
    // Off X11 the desktop's answer is "not held".
    EXPECT_FALSE(IsKeyDown(VK_F8));
}

} // namespace
} // namespace Ostrolux
