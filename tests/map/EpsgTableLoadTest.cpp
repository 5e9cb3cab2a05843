// The first lookup of the process: this program's tests must see the table unread.
#include "foundation/system/VersionInfo.h"
#include "map/EpsgTable.h"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace Ostrolux
{

TEST(EpsgTableLoad, MissingResourceThrowsAndTheNextLookupLoads)
{
    const auto table =
        Platform::FindResource(Platform::RT_RCDATA, Platform::MakeIntResource(EpsgTableResourceId));
    ASSERT_TRUE(table);
    Platform::RegisterResource(Platform::RT_RCDATA, Platform::MakeIntResource(EpsgTableResourceId), {});
    EXPECT_THROW(IsKnownCrs(L"EPSG:4326"), ResourceNotFoundError);
    EXPECT_THROW(GetCrsName(L"EPSG:4326"), ResourceNotFoundError);
    EXPECT_THROW(GetCrsProjection(L"EPSG:4326"), ResourceNotFoundError);

    Platform::RegisterResource(Platform::RT_RCDATA, Platform::MakeIntResource(EpsgTableResourceId), *table);
    // Threads that meet the first load all see the whole table.
    std::vector<std::thread> threads;
    std::vector<char> known(8, 0);
    for (size_t i = 0; i < known.size(); ++i)
        threads.emplace_back([&known, i] { known[i] = IsKnownCrs(L"EPSG:32766"); });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(known, std::vector<char>(8, 1));
    EXPECT_EQ(GetCrsName(L"EPSG:3819"), L"HD1909");
}

} // namespace Ostrolux
