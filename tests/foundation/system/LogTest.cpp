/*
 * Exercises the day-file logger VLog, mostly through VLogCapture, which gives each test a
 * temporary folder, a fixed clock starting at LogCaptureTime() and a log registered as CurrentLog.
 * Write and WriteError return before the entry reaches disk, so tests either poll the day's file
 * with WrittenEventually or call Finish, which ends the log and returns the text of the 2024-01-31
 * file. The cases cover entry layout, the change of day, appending to an existing file, folder and
 * file permissions, failures to create or open them, and pruning old day files by access time.
 */
#include "foundation/system/Log.h"

#include "tests/support/HangGuard.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempFolder.h"

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace Ostrolux
{

namespace
{

using Ostrolux::Test::CountOccurrences;
using Ostrolux::Test::LogCaptureTime;
using Ostrolux::Test::VLogCapture;

// Prefix of every entry written at the capture's fixed time; a clock moved on one day gives
// "[01/02/2024 14:05:09] ", so the date reads day/month/year.
const std::string Stamp = "[31/01/2024 14:05:09] ";

// Sets a file's last-access time (seconds since 1970); its modification time stays.
void SetAccessTime(const std::string& path, int64_t seconds)
{
    // Slot 0 is the access time and slot 1 the modification time; UTIME_OMIT leaves the latter
    // alone, so only the access order that pruning relies on changes.
    const timespec times[2] = {{static_cast<time_t>(seconds), 0}, {0, UTIME_OMIT}};
    // A failed ASSERT here returns only from this helper, but gtest still marks the calling test
    // failed.
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

bool Exists(const std::string& path)
{
    struct stat info
    {
    };
    // stat follows symbolic links, so a link whose target is absent counts as missing, while any
    // kind of entry, folders included, counts as present.
    return stat(path.c_str(), &info) == 0;
}

// Waits (boundedly) until the writer has put count occurrences of part into the file of
// 2024-01-31; false when it never did.
bool WrittenEventually(const VLogCapture& capture, const std::string& part, size_t count)
{
    // 20000 rounds of about 1 ms bound the wait near 20 seconds.
    for (int i = 0; i < 20000; ++i)
    {
        // The file is checked before it is read because it only appears once the writer opens it;
        // at least count occurrences pass, so extra ones do not fail the wait.
        if (Exists(capture.Folder().PathOf("20240131.log")) &&
            CountOccurrences(capture.Folder().ReadFile("20240131.log"), part) >= count)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

} // namespace

// Values outside the five named levels, above or below, share one fallback text.
TEST(LogLevel, TextForms)
{
    const std::pair<LogLevel, std::wstring> cases[] = {
        {LogLevel::Debug, L"DEBUG"},
        {LogLevel::Verbose, L"VERBOSE"},
        {LogLevel::Info, L"INFO"},
        {LogLevel::Warning, L"WARNING"},
        {LogLevel::Error, L"ERROR"},
        {static_cast<LogLevel>(5), L"Unknown level"},
        {static_cast<LogLevel>(-1), L"Unknown level"},
    };
    for (const auto& [level, text] : cases)
        EXPECT_EQ(ToString(level), text);
}

// Each case gets a fresh capture so that Finish returns exactly one entry.
TEST(VLog, EntryLayout)
{
    struct Case
    {
        std::wstring text;
        std::string written;
    };
    // An entry is stamp, text, then a line break and an empty line; a break already ending the
    // text is not doubled, and empty text writes nothing, not even the stamp.
    const Case cases[] = {
        {L"Scan done", Stamp + "Scan done\n\n"},
        {L"Open failed\nException details: denied", Stamp + "Open failed\nException details: denied\n\n"},
        {L"ends with a break\n", Stamp + "ends with a break\n\n"},
        {L"", ""},
        // UTF-8: nothing is dropped for want of a narrow character.
        {L"Gr\u00f6\u00dfe \u2713 \U0001D11E", Stamp + "Gr\xC3\xB6\xC3\x9F"
                                                       "e \xE2\x9C\x93 \xF0\x9D\x84\x9E\n\n"},
    };
    for (const Case& c : cases)
    {
        VLogCapture capture;
        // The level is Debug, yet the entry is written and the level appears nowhere in it.
        capture.Log().Write(LogLevel::Debug, c.text);
        EXPECT_EQ(capture.Finish(), c.written);
    }
}

TEST(VLog, EntriesSeparatedByEmptyLinesInTheFileOfTheirDay)
{
    VLogCapture capture;
    // Constructing the capture makes its log CurrentLog; after Finish it is null again.
    EXPECT_EQ(static_cast<VLog*>(CurrentLog), &capture.Log());
    capture.Log().Write(LogLevel::Info, L"first");
    capture.Log().Write(LogLevel::Warning, L"second\n");
    capture.Log().Write(LogLevel::Error, L"third");
    // The file is chosen by the date at which the writer writes: let it write the first three.
    ASSERT_TRUE(WrittenEventually(capture, "third", 1));
    VDateTime nextDay = LogCaptureTime();
    nextDay.AddDays(1);
    // Only the clock moves; the same log must switch to a new file on its own.
    capture.SetTime(nextDay);
    capture.Log().Write(LogLevel::Info, L"next day");
    // Finish returns only the 2024-01-31 file, so the next-day entry must not appear here.
    EXPECT_EQ(capture.Finish(), Stamp + "first\n\n" + Stamp + "second\n\n" + Stamp + "third\n\n");
    EXPECT_EQ(static_cast<VLog*>(CurrentLog), nullptr);
    // The stamp follows the new date as well as the file name.
    EXPECT_EQ(capture.Folder().ReadFile("20240201.log"), "[01/02/2024 14:05:09] next day\n\n");
}

TEST(VLog, AnExistingFileOfTheDayIsContinued)
{
    VLogCapture capture;
    capture.Folder().WriteFile("20240131.log", "earlier\n\n");
    // As the log made it.
    ASSERT_EQ(chmod(capture.Folder().PathOf("20240131.log").c_str(), 0600), 0);
    capture.Log().Write(LogLevel::Info, L"later");
    // The old content stays first and the entry is appended; with mode 0600 no narrowing line is
    // added, unlike the 0644 case below.
    EXPECT_EQ(capture.Finish(), "earlier\n\n" + Stamp + "later\n\n");
}

TEST(VLog, WriteErrorForms)
{
    struct NotStandard
    {
    };
    VLogCapture capture;
    // An exception object, an exception_ptr to a standard exception and one to a type with no
    // what() each give the message and an "Exception details: " line; the last gets a fixed
    // fallback text.
    capture.Log().WriteError(L"Load", std::runtime_error("bad header"));
    capture.Log().WriteError(L"Save", std::make_exception_ptr(std::logic_error("no room")));
    capture.Log().WriteError(L"Scan", std::make_exception_ptr(NotStandard()));
    EXPECT_EQ(capture.Finish(), Stamp + "Load\nException details: bad header\n\n" + Stamp +
                                    "Save\nException details: no room\n\n" + Stamp +
                                    "Scan\nException details: Unkown exception.\n\n");
}

TEST(VLog, EntriesQueuedBeforeShutdownAreAllWritten)
{
    VLogCapture capture;
    std::vector<std::thread> writers;
    // Four threads of 500 entries each queue 2000 entries concurrently.
    for (int t = 0; t < 4; ++t)
        writers.emplace_back(
            [&capture, t]
            {
                for (int i = 0; i < 500; ++i)
                    capture.Log().Write(LogLevel::Info,
                                        L"entry " + std::to_wstring(t) + L"." + std::to_wstring(i));
            });
    for (auto& writer : writers)
        writer.join();
    const std::string text = capture.Finish();
    // Each entry has exactly one stamp and one closing empty line, and no text holds a blank line,
    // so both counts are 2000 only if no entry was lost, split or merged.
    EXPECT_EQ(CountOccurrences(text, Stamp), 2000u);
    EXPECT_EQ(CountOccurrences(text, "\n\n"), 2000u);
    // The last entry of one thread is written exactly once.
    EXPECT_EQ(CountOccurrences(text, "entry 3.499\n"), 1u);
}

TEST(VLog, CreatesItsFolderPrivately)
{
    Ostrolux::Test::VTempFolder temp;
    const std::string folder = temp.PathOf("data/logs");
    {
        // The parent "data" does not exist either, so both levels must be created; the inner scope
        // destroys the log before the folder is examined.
        VLog log(temp.WidePathOf("data/logs"), 3);
        log.Write(LogLevel::Info, L"hello");
    }
    struct stat info
    {
    };
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // Only the owner may read, write or enter the folder.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// A folder and a file of the day that group or others may use, left so by an earlier version, are
// narrowed to their owner when the log opens them, each with a line in the log.
TEST(VLog, AFolderAndAFileOfTheDayOpenToOthersAreNarrowedAndTheLogSaysSo)
{
    Ostrolux::Test::VTempFolder temp;
    const std::string folder = temp.PathOf("logs");
    const std::string file = folder + "/20240131.log";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    temp.WriteFile("logs/20240131.log", "earlier\n\n");
    // chmod after creation sets exactly these wider modes, which mkdir and file creation alone
    // would have reduced by the umask.
    ASSERT_EQ(chmod(folder.c_str(), 0775), 0);
    ASSERT_EQ(chmod(file.c_str(), 0644), 0);
    {
        // The third argument is the clock; returning the capture time makes 20240131.log the day's
        // file.
        VLog log(temp.WidePathOf("logs"), 3, [] { return LogCaptureTime(); });
        log.Write(LogLevel::Info, L"later");
    }
    for (const auto& [path, mode] : {std::pair{folder, 0700u}, std::pair{file, 0600u}})
    {
        struct stat info = {};
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        // Masking with 07777 also requires the setuid, setgid and sticky bits to be clear.
        EXPECT_EQ(info.st_mode & 07777, mode) << path;
    }
    const std::string text = temp.ReadFile("logs/20240131.log");
    // rfind at position 0 tests a prefix: the earlier content still starts the file.
    EXPECT_EQ(text.rfind("earlier\n\n", 0), 0u) << text;
    EXPECT_EQ(CountOccurrences(text, "] later\n"), 1u) << text;
    // Each message names the full path and the old and new modes in octal, and appears once.
    EXPECT_EQ(CountOccurrences(text, "] The log folder " + folder +
                                         " was open to other users (mode 0775); it is now its owner's "
                                         "alone (mode 0700).\n"),
              1u)
        << text;
    EXPECT_EQ(CountOccurrences(text, "] The log file " + file +
                                         " was open to other users (mode 0644); it is now its owner's "
                                         "alone (mode 0600).\n"),
              1u)
        << text;
}

TEST(VLog, WithoutItsFolderEveryEntryIsDropped)
{
    Ostrolux::Test::VTempFolder temp;
    // A plain file where the parent folder should be makes the log folder impossible to create.
    temp.WriteFile("plain", "a file where the folder should be");
    {
        VLog log(temp.WidePathOf("plain/logs"), 3);
        // The log still becomes CurrentLog and Write still returns; the entry just goes nowhere.
        EXPECT_EQ(static_cast<VLog*>(CurrentLog), &log);
        log.Write(LogLevel::Error, L"lost");
    }
    EXPECT_FALSE(Exists(temp.PathOf("plain/logs")));
}

TEST(VLog, AnUnopenableFileDropsTheEntryAndTheNextDayStillWorks)
{
    const Ostrolux::Test::VHangGuard guard;
    struct
    {
        const char* Name;
        std::function<void(const std::string& path)> Plant;
    } cases[] = {
        {"a folder", [](const std::string& path) { ASSERT_TRUE(std::filesystem::create_directory(path)); }},
        // A plain open for writing would wait for a reader of the FIFO for ever.
        {"a FIFO", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }},
        {"a link", [](const std::string& path) { ASSERT_EQ(symlink("elsewhere", path.c_str()), 0); }},
    };
    for (const auto& c : cases)
    {
        VLogCapture capture;
        // Each case blocks the day's file path with something that is not a regular file.
        c.Plant(capture.Folder().PathOf("20240131.log"));
        capture.Log().Write(LogLevel::Info, L"lost");
        // One clock read to queue the entry, then one per attempt to open the day's file: three.
        bool attempted = false;
        // Polls up to about 20 seconds for the writer to reach its open attempts.
        for (int i = 0; i < 20000 && !attempted; ++i)
        {
            attempted = capture.ClockReads() >= 4;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(attempted) << c.Name;
        // No further clock read has happened by then, so the writer gave up on the entry after
        // those attempts.
        EXPECT_EQ(capture.ClockReads(), 4) << c.Name;
        VDateTime nextDay = LogCaptureTime();
        nextDay.AddDays(1);
        // Moving to the next day checks that a failed open leaves the writer able to use a new
        // file.
        capture.SetTime(nextDay);
        capture.Log().Write(LogLevel::Info, L"kept");
        capture.Finish();
        EXPECT_EQ(capture.Folder().ReadFile("20240201.log"), "[01/02/2024 14:05:09] kept\n\n") << c.Name;
        // The link's relative target would lie in the log folder; its absence shows the log did
        // not follow the link and create it.
        EXPECT_FALSE(Exists(capture.Folder().PathOf("elsewhere"))) << c.Name;
    }
}

TEST(VLog, OpeningAFilePrunesTheLeastRecentlyAccessedBeyondTheKeepCount)
{
    struct Case
    {
        uint64_t keepCount;
        std::vector<std::string> deleted;
    };
    // Access order (oldest first) differs from the name order on purpose.
    const std::vector<std::pair<std::string, int64_t>> older = {
        {"20240105.log", 1000}, {"20240101.log", 5000}, {"20240103.log", 2000},
        {"20240102.log", 4000}, {"20240104.log", 3000},
    };
    // With keep 3, the new 20240131.log and five old files make six, so the three least recently
    // accessed go: 20240105 (1000), 20240103 (2000), 20240104 (3000), leaving 20240102, 20240101
    // and the new file; keep 1 leaves only the new file and keep 6 deletes none.
    const Case cases[] = {
        {3, {"20240105.log", "20240103.log", "20240104.log"}},
        {1, {"20240105.log", "20240103.log", "20240104.log", "20240102.log", "20240101.log"}},
        {6, {}},
        {0, {}}, // 0 keeps every file
    };
    for (const Case& c : cases)
    {
        VLogCapture capture(c.keepCount);
        for (const auto& [name, accessed] : older)
        {
            capture.Folder().WriteFile(name, "old\n");
            SetAccessTime(capture.Folder().PathOf(name), accessed);
        }
        // Neither a file without the .log ending nor a folder named archive.log counts: with keep
        // 6, counting archive.log would make seven and force a deletion.
        capture.Folder().WriteFile("notes.txt", "not a log");
        ASSERT_TRUE(std::filesystem::create_directory(capture.Folder().PathOf("archive.log")));

        capture.Log().Write(LogLevel::Info, L"new day");
        // The deletions are logged through CurrentLog: let them arrive before the log goes.
        ASSERT_TRUE(WrittenEventually(capture, "Deleted log file: ", c.deleted.size()));
        const std::string text = capture.Finish();

        std::string expected = Stamp + "new day\n\n";
        for (const std::string& name : c.deleted)
            expected += Stamp + "Deleted log file: " + capture.Folder().PathOf(name) + "\n\n";
        EXPECT_EQ(text, expected) << "keep " << c.keepCount;
        for (const auto& [name, accessed] : older)
        {
            const bool deleted = std::find(c.deleted.begin(), c.deleted.end(), name) != c.deleted.end();
            EXPECT_EQ(Exists(capture.Folder().PathOf(name)), !deleted) << name << " keep " << c.keepCount;
        }
        EXPECT_TRUE(Exists(capture.Folder().PathOf("notes.txt")));
        EXPECT_TRUE(Exists(capture.Folder().PathOf("archive.log")));
    }
}

} // namespace Ostrolux
