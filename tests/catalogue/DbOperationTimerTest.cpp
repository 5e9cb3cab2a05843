/*
 * Tests the timer that reports how long a database operation took: how elapsed time is formatted,
 * the report text with SQL and SQLite counters, and the rule of one timer per thread at a time.
 * The destructor writes the report, so the logging test closes the timer's scope before finishing
 * the capture.
 */
#include "catalogue/DbOperationTimer.h"

#include "foundation/text/Encoding.h"
#include "tests/support/LogCapture.h"

#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace Ostrolux
{

TEST(DbOperationTimer, ElapsedTimeText)
{
    const struct
    {
        double Seconds;
        const wchar_t* Text;
    } cases[] = {
        {0.5, L"0.500 seconds"},  {60, L"60.000 seconds"}, {90, L"1.50 minutes"},
        {3600, L"60.00 minutes"}, {5400, L"1.50 hours"},   {0, L"0.000 seconds"},
    };
    // Up to 60 seconds shows seconds with three decimals, up to 60 minutes minutes with two,
    // beyond that hours: 90 s gives 1.50 minutes, 5400 s gives 1.50 hours.
    for (const auto& c : cases)
        EXPECT_EQ(Detail::FormatOperationTime(c.Seconds), c.Text) << c.Seconds;
}

// The report: name, time, SQL, then the six counters, numbers with a point whatever the locale.
TEST(DbOperationTimer, ReportText)
{
    const std::wstring withSql = Detail::DbOperationReport(L"Load", L"SELECT 1", 90);
    // rfind from position 0 checks that the report starts with this text.
    EXPECT_EQ(withSql.rfind(L"Load completed in: 1.50 minutes\nSQL statement: \nSELECT 1\n\nDb status: \n\n"
                            L"Used memory (MB): ",
                            0),
              0u)
        << WideToUtf8(withSql);
    for (const wchar_t* line : {L"\nLargest malloc size (MB): ", L"\nMalloc count: ", L"\nPage cache count: ",
                                L"\nPage cache overflow (MB): ", L"\nLargest page allocation: "})
        EXPECT_NE(withSql.find(line), std::wstring::npos) << WideToUtf8(line);
    EXPECT_EQ(withSql.back(), L'\n');
    EXPECT_EQ(withSql.find(L','), std::wstring::npos) << WideToUtf8(withSql);

    const std::wstring withoutSql = Detail::DbOperationReport(L"Count", L"", 0.5);
    EXPECT_EQ(withoutSql.rfind(L"Count completed in: 0.500 seconds\n\nDb status: \n\n", 0), 0u);

    std::int64_t current = -1;
    std::int64_t highwater = -1;
    // GetStatus fills the current and high-water values of a SQLite status counter and reports
    // success; -1 names no counter.
    EXPECT_TRUE(VDbOperationTimer::GetStatus(SQLITE_STATUS_MALLOC_COUNT, current, highwater));
    EXPECT_GE(highwater, current);
    EXPECT_FALSE(VDbOperationTimer::GetStatus(-1, current, highwater));
}

// One timer per thread at a time; the destructor writes one Debug entry when a log is current and
// nothing otherwise, and always lowers the thread's mark.
TEST(DbOperationTimer, NestingAndLogging)
{
    {
        VDbOperationTimer outer(L"Outer", L"");
        try
        {
            VDbOperationTimer inner(L"Inner", L"");
            ADD_FAILURE() << "a nested timer must throw";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ(e.what(), "Timing operation inside another operation not supported.");
        }
        bool otherThreadFine = false;
        // The mark is per thread, so another thread may time while outer is alive.
        std::thread(
            [&]
            {
                VDbOperationTimer elsewhere(L"Elsewhere", L"");
                otherThreadFine = true;
            })
            .join();
        EXPECT_TRUE(otherThreadFine);
    }
    // The temporary is destroyed at once; no throw proves outer's destructor lowered the mark.
    EXPECT_NO_THROW(VDbOperationTimer(L"Again", L"")); // no log: the mark is lowered all the same

    Ostrolux::Test::VLogCapture capture;
    {
        VDbOperationTimer timer(L"Store", L"INSERT INTO t VALUES (?)");
    }
    const std::string log = capture.Finish();
    EXPECT_EQ(Ostrolux::Test::CountOccurrences(log, "Store completed in: "), 1u) << log;
    EXPECT_NE(log.find(" seconds\nSQL statement: \nINSERT INTO t VALUES (?)\n\nDb status: \n\n"),
              std::string::npos)
        << log;
}

} // namespace Ostrolux
