// The updater's log: its bytes in a new and an existing file, entries lost quietly when the file
// cannot be written, and the logged deletion.
#include "updater/LogFile.h"

#include "foundation/text/Encoding.h"
#include "tests/support/HangGuard.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TimeSettings.h"
#include "updater/Utilities.h"

#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>

#include <gtest/gtest.h>

namespace
{

using Ostrolux::FromUtf16Le;
using Ostrolux::Test::VTempFolder;

class UpdaterLog : public ::testing::Test
{
protected:
    void SetUp() override { SetProgramFolder(Ostrolux::Utf8ToWide(Folder.Path())); }
    void TearDown() override { SetProgramFolder(L""); }

    std::string LogBytes() const { return Folder.ReadFile("kestrune-log.txt"); }

    // Writes an entry and returns the bytes it added, with the times an entry could carry.
    std::string AddEntry(const std::wstring& message, std::wstring& timeBefore, std::wstring& timeAfter)
    {
        const std::string before =
            std::filesystem::exists(Folder.PathOf("kestrune-log.txt")) ? LogBytes() : "";
        timeBefore = FormatLogTime();
        WriteLog(message);
        timeAfter = FormatLogTime();
        const std::string after = LogBytes();
        EXPECT_EQ(after.compare(0, before.size(), before), 0);
        return after.substr(before.size());
    }

    VTempFolder Folder;
    Ostrolux::Test::VScopedUserLocale Locale{Ostrolux::MakeCUserLocale()};
};

TEST_F(UpdaterLog, ANewFileStartsWithTheMarkAndEveryEntryIsOneUtf16LineBetweenLineBreaks)
{
    EXPECT_EQ(GetLogFilePath(), Ostrolux::Utf8ToWide(Folder.PathOf("kestrune-log.txt")));
    std::wstring before, after;
    const std::string first = AddEntry(L"Downloading 'Ostrolux.exe' – ok", before, after);
    ASSERT_GE(first.size(), 2u);
    EXPECT_EQ(first.substr(0, 2), "\xFF\xFE");
    const std::wstring firstText = FromUtf16Le(first.substr(2));
    EXPECT_TRUE(firstText == L"\r\n" + before + L": Downloading 'Ostrolux.exe' – ok\r\n" ||
                firstText == L"\r\n" + after + L": Downloading 'Ostrolux.exe' – ok\r\n")
        << Ostrolux::WideToUtf8(firstText);
    // The time is the short date and, but at midnight, the time of day.
    EXPECT_NE(before.find(L'/'), std::wstring::npos);

    const std::string second = AddEntry(L"Second", before, after);
    const std::wstring secondText = FromUtf16Le(second);
    EXPECT_TRUE(secondText == L"\r\n" + before + L": Second\r\n" ||
                secondText == L"\r\n" + after + L": Second\r\n")
        << Ostrolux::WideToUtf8(secondText);
}

TEST_F(UpdaterLog, AnExistingFileIsAppendedToWithoutAMark)
{
    Folder.WriteFile("kestrune-log.txt", "");
    WriteLog(L"x");
    const std::string bytes = LogBytes();
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(bytes.substr(0, 4), std::string("\r\0\n\0", 4));
}

TEST_F(UpdaterLog, AnEntryThatCannotBeWrittenIsLostQuietly)
{
    // A program folder below a file, and a log that is a folder.
    Folder.WriteFile("file", "x");
    SetProgramFolder(Folder.WidePathOf("file") + L"/sub");
    EXPECT_NO_THROW(WriteLog(L"lost"));

    // A log that is a folder, a FIFO (a plain open would wait for a reader) or a link, which is not
    // followed.
    SetProgramFolder(Ostrolux::Utf8ToWide(Folder.Path()));
    const std::string log = Folder.PathOf("kestrune-log.txt");
    const Ostrolux::Test::VHangGuard guard;
    const std::function<void()> plants[] = {
        [&] { std::filesystem::create_directory(log); },
        [&] { ASSERT_EQ(mkfifo(log.c_str(), 0600), 0); },
        [&] { std::filesystem::create_symlink("elsewhere", log); },
    };
    for (const auto& plant : plants)
    {
        plant();
        EXPECT_NO_THROW(WriteLog(L"lost"));
        std::filesystem::remove(log);
    }
    EXPECT_FALSE(std::filesystem::exists(Folder.PathOf("elsewhere")));

    // A message without a UTF-16 form costs its entry only.
    EXPECT_NO_THROW(WriteLog(std::wstring(1, static_cast<wchar_t>(0x110000))));
    EXPECT_FALSE(std::filesystem::exists(Folder.PathOf("kestrune-log.txt")));
    WriteLog(L"kept");
    EXPECT_NE(FromUtf16Le(LogBytes().substr(2)).find(L": kept\r\n"), std::wstring::npos);
}

TEST_F(UpdaterLog, DeleteFileLoggedLogsFirstAndReportsWhetherTheFileWent)
{
    const std::wstring readOnly = Folder.WriteFile("old.exe", "MZ");
    chmod(Folder.PathOf("old.exe").c_str(), 0444);
    EXPECT_TRUE(DeleteFileLogged(readOnly));
    EXPECT_FALSE(std::filesystem::exists(Folder.PathOf("old.exe")));

    const std::wstring missing = Folder.WidePathOf("missing.exe");
    EXPECT_FALSE(DeleteFileLogged(missing));

    std::filesystem::create_directory(Folder.PathOf("folder"));
    EXPECT_FALSE(DeleteFileLogged(Folder.WidePathOf("folder")));
    EXPECT_TRUE(std::filesystem::is_directory(Folder.PathOf("folder")));

    const std::wstring log = FromUtf16Le(LogBytes().substr(2));
    EXPECT_NE(log.find(L": Deleting '" + readOnly + L"'\r\n"), std::wstring::npos);
    EXPECT_NE(log.find(L": Deleting '" + missing + L"'\r\n"), std::wstring::npos);
}

} // namespace
