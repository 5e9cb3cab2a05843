#include "catalogue/SqliteOstroluxDb.h"
#include "tests/catalogue/CatalogueFixture.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace Ostrolux::Test
{
namespace
{

using CatalogueConcurrency = CatalogueTest;

// Two writers (the crawler's store and stamp calls, each in its own location) and two readers
// (the file list's queries) share one catalogue object. Every operation must see whole
// transactions only, and each writer must get back the id of its own insert.
TEST_F(CatalogueConcurrency, WritersAndReadersShareOneCatalogue)
{
    constexpr int FilesPerWriter = 120;
    auto db = OpenDb(L"concurrency key");
    FillFixedTables(*db);
    const std::int64_t locations[2] = {AddLocation(*db, L"/data/a"), AddLocation(*db, L"/data/b")};
    const std::wstring prefixes[2] = {L"a-", L"b-"};
    const std::wstring folders[2] = {L"/data/a/", L"/data/b/"};

    std::mutex errorsLock;
    std::vector<std::string> errors;
    auto fail = [&](const std::string& text)
    {
        std::lock_guard<std::mutex> guard(errorsLock);
        errors.push_back(text);
    };
    std::atomic<int> writersDone{0};
    std::vector<std::int64_t> stored[2];

    auto writer = [&](int w)
    {
        try
        {
            std::vector<std::int64_t> batch;
            for (int i = 0; i < FilesPerWriter; ++i)
            {
                VDBDataFile file =
                    MakeDataFile(locations[w], prefixes[w] + std::to_wstring(i) + L".raw", folders[w]);
                file.Calibrations = {VCalValue(1, true, 38.0 + i % 7, 1, -1),
                                     VCalValue(2, true, 0.5 * w, 0, -1)};
                const std::int64_t id = db->AddOrUpdateDataFile(file);
                stored[w].push_back(id);
                batch.push_back(id);
                if (batch.size() == 10)
                {
                    db->MarkDataFilesSeen(batch, locations[w], L"scan-" + prefixes[w]);
                    batch.clear();
                }
            }
        }
        catch (const std::exception& e)
        {
            fail(std::string("writer: ") + e.what());
        }
        ++writersDone;
    };

    auto reader = [&]
    {
        try
        {
            while (writersDone.load() < 2)
            {
                VDataFileQuery query;
                query.Limit = 25;
                query.SortColumn = 0;
                const VDataFileQueryResult result = db->QueryDataFiles(query);
                // The count and the rows come from one operation: no write can fall between them.
                if (result.Rows.size() !=
                    std::min<std::size_t>(25, static_cast<std::size_t>(result.TotalCount)))
                    fail("rows and count disagree");
                for (const VDBDataFile& file : result.Rows)
                {
                    const int w = file.LocationID == locations[0] ? 0 : 1;
                    if (file.FileName.rfind(prefixes[w], 0) != 0 || file.FileLocation != folders[w] ||
                        file.Calibrations.size() != 2)
                        fail("row mixed up");
                }
                db->CountDataFiles();
                db->GetCalValues();
            }
        }
        catch (const std::exception& e)
        {
            fail(std::string("reader: ") + e.what());
        }
    };

    std::vector<std::thread> threads;
    threads.emplace_back(writer, 0);
    threads.emplace_back(writer, 1);
    threads.emplace_back(reader);
    threads.emplace_back(reader);
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors.front());
    EXPECT_EQ(db->CountDataFiles(), 2 * FilesPerWriter);
    for (int w = 0; w < 2; ++w)
    {
        ASSERT_EQ(stored[w].size(), static_cast<std::size_t>(FilesPerWriter));
        for (int i = 0; i < FilesPerWriter; ++i)
        {
            const auto found = db->FindDataFile(prefixes[w] + std::to_wstring(i) + L".raw", folders[w]);
            ASSERT_TRUE(found.has_value());
            EXPECT_EQ(found->first, stored[w][i]) << "writer " << w << " file " << i;
        }
    }
    // Every link row belongs to a stored file and each file has its two.
    VSqliteConnection check(DbPath(), L"concurrency key");
    check.Open();
    EXPECT_EQ(check.QueryScalar(L"SELECT COUNT(*) FROM DATAFILECALIBRATIONS"), 4 * FilesPerWriter);
    EXPECT_EQ(check.QueryScalar(L"SELECT COUNT(*) FROM DATAFILECALIBRATIONS WHERE DataFileID NOT IN "
                                L"(SELECT DataFileID FROM DATAFILES)"),
              0);
    EXPECT_EQ(check.QueryScalar(L"SELECT COUNT(*) FROM CALVALUES"), 7 + 2);
    EXPECT_EQ(check.QueryScalar(L"SELECT COUNT(*) FROM DATAFILES WHERE LastScanId LIKE 'scan-%'"),
              2 * FilesPerWriter);
}

} // namespace
} // namespace Ostrolux::Test
