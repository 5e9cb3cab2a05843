#pragma once

// A catalogue in a temporary folder, opened and filled with the fixed tables as the program does
// at start-up, and small helpers to make data files and look at the file through the plain
// SQLite API.

#include "catalogue/Records.h"
#include "catalogue/SqliteOstroluxDb.h"
#include "tests/support/TempFolder.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace Ostrolux::Test
{

inline constexpr std::uint32_t SounderType = 0x01000000;
inline constexpr std::uint32_t SonarType = 0x02000000;
inline constexpr std::uint32_t HighBitType = 0x80000000;

inline std::vector<VDBCalibration> CalibrationSettings()
{
    std::vector<VDBCalibration> settings;
    for (std::int32_t id = 1; id <= 5; ++id)
        settings.emplace_back(id, GetCalSettingName(static_cast<std::uint32_t>(id)));
    return settings;
}

// A file of the given location with a short track and no calibration values.
inline VDBDataFile MakeDataFile(std::int64_t locationId, const std::wstring& name,
                                const std::wstring& folder = L"/data/survey/")
{
    VDBDataFile file;
    file.LocationID = locationId;
    file.FileName = name;
    file.FileLocation = folder;
    file.FileSize = 1000;
    file.FileLastModifiedTime = VDateTime(2021, 3, 4, 10, 20, 30, 1230);
    file.Hash = L"hash-" + name;
    file.LastScanId = L"scan-0";
    file.DataTypeID = SounderType;
    file.StartTime = VDateTime(2021, 3, 1, 8, 0, 0, 0);
    file.StopTime = VDateTime(2021, 3, 1, 9, 0, 0, 0);
    file.MinLatitude = -41.0;
    file.MaxLatitude = -40.0;
    file.MinLongitude = 147.0;
    file.MaxLongitude = 148.0;
    file.GpsFixes = {VGpsFix(file.StartTime, -41.0, 147.0), VGpsFix(file.StopTime, -40.0, 148.0)};
    file.PingCount = 100;
    return file;
}

// Runs a statement on the file through the plain SQLite API (unkeyed files only).
inline void RawExecute(const std::string& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

class CatalogueTest : public ::testing::Test
{
protected:
    std::wstring DbPath() const { return Folder.WidePathOf("SQLiteDB.db"); }
    std::string NarrowDbPath() const { return Folder.PathOf("SQLiteDB.db"); }

    // A new, opened catalogue object on the test's file.
    std::unique_ptr<VSqliteOstroluxDb> OpenDb(const std::wstring& key = L"")
    {
        auto db = std::make_unique<VSqliteOstroluxDb>(DbPath(), key);
        db->Open();
        return db;
    }

    // The start-up fill: two data types and the five calibration settings.
    void FillFixedTables(IOstroluxDb& db)
    {
        db.AddDataTypes({{SounderType, L"Sounder"}, {SonarType, L"Sonar"}});
        db.AddCalibrations(CalibrationSettings());
    }

    std::int64_t AddLocation(IOstroluxDb& db, const std::wstring& path)
    {
        VDBLocation location;
        location.Path = path;
        location.IsAvailable = true;
        const VAddLocationResult result = db.AddLocation(location);
        EXPECT_TRUE(result.ErrorMessage.empty())
            << std::string(result.ErrorMessage.begin(), result.ErrorMessage.end());
        return result.LocationID.value_or(-1);
    }

    // Column 0 of the first row of a statement on the catalogue's own connection.
    std::int64_t Scalar(const std::wstring& sql)
    {
        VSqliteConnection connection(DbPath(), L"");
        connection.Open();
        return connection.QueryScalar(sql);
    }

    VTempFolder Folder;
};

} // namespace Ostrolux::Test
