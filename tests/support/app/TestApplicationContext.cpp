/*
 * Reads back the test context's log files and counts entries in them, and builds a context whose
 * catalogue is prepared as at start-up, then releases that context before the test user's folders
 * go.
 */
#include "tests/support/app/TestApplicationContext.h"

#include "foundation/text/Encoding.h"
#include "tests/support/LogCapture.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <gtest/gtest.h>

namespace Ostrolux::Test
{

std::string ReadLogFiles()
{
    namespace fs = std::filesystem;
    std::vector<fs::path> files;
    // With an error code, a missing or unreadable log folder ends the loop with no files, so the
    // result is "" rather than an exception.
    std::error_code error;
    for (const fs::directory_entry& entry :
         fs::directory_iterator(WideToUtf8(VApplicationContext::LogFolder()), error))
        if (entry.path().extension() == ".log")
            files.push_back(entry.path());
    // Sorting the paths puts the files in name order, which with one file a day is date order.
    std::sort(files.begin(), files.end());
    std::string text;
    for (const fs::path& file : files)
    {
        std::ifstream in(file, std::ios::binary);
        text.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return text;
}

size_t CountLogEntriesStartingWith(const std::string& logText, const std::string& start)
{
    // Each entry is "[" + date + " " + time + "] " + text.
    return CountOccurrences(logText, "] " + start);
}

VTestApplicationContext::VTestApplicationContext() : ContextObject(std::make_unique<VApplicationContext>())
{
    // EXPECT_TRUE marks the test failed but lets construction finish.
    EXPECT_TRUE(ContextObject->InitializeDatabase()) << "the test catalogue could not be prepared";
}

VTestApplicationContext::~VTestApplicationContext()
{
    ContextObject.reset();
}

} // namespace Ostrolux::Test
