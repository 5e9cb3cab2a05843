#pragma once

// The catalogue that the bench programs fill: 100,000 realistic data files made from a fixed seed
// (ten locations, a day folder for every hundred files, one survey line a file, twenty years of
// recordings, tracks of 51 points, 3 to 10 calibration values) and the fixed tables they refer to.
// Header-only: every .cpp in bench/ is a program of its own.

#include "catalogue/OstroluxDb.h"
#include "catalogue/Records.h"
#include "foundation/text/Encoding.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace Ostrolux::Bench
{

inline constexpr int FileCount = 100000;
inline constexpr int LocationCount = 10;
inline constexpr std::uint32_t TypeCodes[] = {0x01000000, 0x02000000, 0x03000000, 0x04000000, 0x05000000};

// The files of the catalogue one after the other, from a fixed seed: ten locations, a day folder for
// every hundred files, one survey line a file, a recording every 105 minutes. The first FileCount
// files are those of MakeFiles; a larger catalogue is made of more of the same.
class VFileMaker
{
public:
    explicit VFileMaker(std::vector<std::int64_t> locationIds) : LocationIds(std::move(locationIds)) {}

    VDBDataFile Next()
    {
        const double frequencies[] = {18, 38, 70, 120, 200, 333};
        const VDateTime origin(2022, 1, 1);
        const int i = Index++;
        VDBDataFile file;
        file.LocationID = LocationIds[i % LocationCount];
        file.FileName = L"survey_" + std::to_wstring(i) + L"_line" + std::to_wstring(i % 997) + L".raw";
        file.FileLocation = L"/data/location" + std::to_wstring(i % LocationCount) + L"/day" +
                            std::to_wstring(i / 100) + L"/";
        file.FileSize = 1000000 + static_cast<std::int64_t>(Unit() * 1e9);
        file.StartTime =
            origin + VDateTime(static_cast<std::int64_t>(i) * 6300 * VDateTime::TicksPerSecond());
        file.StopTime = file.StartTime + VDateTime(std::int64_t{3600} * VDateTime::TicksPerSecond());
        file.FileLastModifiedTime = file.StopTime;
        file.RemoteFile = i % 7 == 0;
        file.Hash = L"hash" + std::to_wstring(Random());
        file.LastScanId = L"6f1c2d1e-0000-4000-8000-000000000001";
        file.DataTypeID = TypeCodes[i % std::size(TypeCodes)];
        const double latitude = -60 + Unit() * 120;
        const double longitude = -180 + Unit() * 359;
        double minLat = latitude, maxLat = latitude, minLon = longitude, maxLon = longitude;
        for (int p = 0; p < 51; ++p)
        {
            const double lat = latitude + p * 0.001;
            const double lon = longitude + p * 0.0015;
            file.GpsFixes.emplace_back(
                file.StartTime + VDateTime(std::int64_t{p} * 72 * VDateTime::TicksPerSecond()), lat, lon);
            minLat = std::min(minLat, lat);
            maxLat = std::max(maxLat, lat);
            minLon = std::min(minLon, lon);
            maxLon = std::max(maxLon, lon);
        }
        file.MinLatitude = minLat;
        file.MaxLatitude = maxLat;
        file.MinLongitude = minLon;
        file.MaxLongitude = maxLon;
        const int channels = 1 + static_cast<int>(Unit() * 4);
        for (int c = 0; c < channels && file.Calibrations.size() < 8; ++c)
        {
            const double f = frequencies[(i + c) % std::size(frequencies)];
            const bool wideband = (i + c) % 3 == 0;
            file.Calibrations.emplace_back(1, true, f, wideband ? 1 : 2, wideband ? c : -1);
            if (wideband)
            {
                file.Calibrations.emplace_back(4, true, f - 4, 1, c);
                file.Calibrations.emplace_back(5, true, f + 4, 1, c);
            }
        }
        file.Calibrations.emplace_back(2, true, 0.256 * (1 + i % 4), 0, -1);
        file.Calibrations.emplace_back(3, true, 1000.0 * (1 + i % 3), 0, -1);
        while (file.Calibrations.size() < 3)
            file.Calibrations.emplace_back(3, false, 0, 0, -1);
        file.Calibrations.resize(std::min<std::size_t>(file.Calibrations.size(), 10));
        file.PingCount = 1000 + i % 5000;
        return file;
    }

private:
    double Unit() { return UnitDistribution(Random); }

    std::vector<std::int64_t> LocationIds;
    std::mt19937_64 Random{20240131};
    std::uniform_real_distribution<double> UnitDistribution{0.0, 1.0};
    int Index = 0;
};

// The first FileCount files of VFileMaker.
inline std::vector<VDBDataFile> MakeFiles(const std::vector<std::int64_t>& locationIds)
{
    VFileMaker maker(locationIds);
    std::vector<VDBDataFile> files;
    files.reserve(FileCount);
    for (int i = 0; i < FileCount; ++i)
        files.push_back(maker.Next());
    return files;
}

inline void FillFixedTables(IOstroluxDb& db, std::vector<std::int64_t>& locationIds)
{
    std::vector<VDBDataType> types;
    for (std::uint32_t code : TypeCodes)
        types.push_back({code, L"Type " + std::to_wstring(code >> 24)});
    db.AddDataTypes(types);
    std::vector<VDBCalibration> settings;
    for (std::int32_t id = 1; id <= 5; ++id)
        settings.emplace_back(id, GetCalSettingName(static_cast<std::uint32_t>(id)));
    db.AddCalibrations(settings);
    for (int l = 0; l < LocationCount; ++l)
    {
        VDBLocation location;
        location.Path = L"/data/location" + std::to_wstring(l);
        location.IsAvailable = true;
        locationIds.push_back(*db.AddLocation(location).LocationID);
    }
}

inline constexpr int MillionFileCount = 1000000;

// A keyed catalogue of MillionFileCount files: its path, and the seconds its build took in this run
// (0 when a kept one was found).
struct VMillionCatalogue
{
    std::wstring Path;
    double BuildSeconds = 0;
};

// The catalogue named name of MillionFileCount files of VFileMaker, keyed with key, with its
// statistics, in folder; or in the folder that OSTROLUX_BENCH_KEEP names, where one of that name
// that an earlier run kept is used as it is. Stored in batches of 1000 files a commit, under another
// name that is renamed when the catalogue is whole, so that a kept catalogue is complete.
inline VMillionCatalogue MakeMillionCatalogue(const std::string& folder, const std::string& name,
                                              const std::wstring& key)
{
    const char* kept = std::getenv("OSTROLUX_BENCH_KEEP");
    const std::string place = kept && *kept ? std::string(kept) : folder;
    const std::string path = place + "/" + name;
    VMillionCatalogue made{Utf8ToWide(path), 0};
    if (access(path.c_str(), F_OK) == 0)
        return made;
    const std::string building = place + "/building-" + name;
    for (const char* suffix : {"", "-wal", "-shm"})
        std::remove((building + suffix).c_str());
    const auto start = std::chrono::steady_clock::now();
    {
        const std::unique_ptr<IOstroluxDb> db(CreateSqliteDb(Utf8ToWide(building), key));
        db->Open();
        std::vector<std::int64_t> locations;
        FillFixedTables(*db, locations);
        VFileMaker maker(locations);
        std::vector<VDBDataFile> batch;
        for (int i = 0; i < MillionFileCount; ++i)
        {
            batch.push_back(maker.Next());
            if (batch.size() == 1000 || i + 1 == MillionFileCount)
            {
                db->AddOrUpdateDataFiles(batch);
                batch.clear();
            }
        }
        db->UpdateStatistics();
    }
    made.BuildSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (std::rename(building.c_str(), path.c_str()) != 0)
        throw std::runtime_error("cannot rename " + building);
    return made;
}

} // namespace Ostrolux::Bench
