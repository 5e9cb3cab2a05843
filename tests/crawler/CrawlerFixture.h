#pragma once

// A real catalogue in a temporary folder behind a spy that records the calls a scan makes (and can
// fail one), a registry of test readers, and helpers to build fixture trees and read back what the
// scan stored.

#include "catalogue/DbError.h"
#include "catalogue/OstroluxDb.h"
#include "crawler/DatafileCrawler.h"
#include "foundation/Encoding.h"
#include "foundation/FileSystem.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestReaders.h"

#include <algorithm>
#include <mutex>
#include <string>

#include <gtest/gtest.h>

namespace Ostrolux::Test
{

inline constexpr uint32_t TestType = 0xB0000000;

// Forwards every call to a real catalogue; records the calls of a scan and fails FindUnchangedDataFile
// for one file name when asked.
class VSpyDb : public IOstroluxDb
{
public:
    explicit VSpyDb(std::shared_ptr<IOstroluxDb> inner) : Inner(std::move(inner)) {}

    void Open() override { Inner->Open(); }
    bool IsOpen() override { return Inner->IsOpen(); }
    uint32_t GetDatabaseVersion() override { return Inner->GetDatabaseVersion(); }
    void SetLastUpdated(const VDateTime& time) override { Inner->SetLastUpdated(time); }
    std::vector<VDBDataType> GetDataTypes() override { return Inner->GetDataTypes(); }
    void AddDataTypes(const std::vector<VDBDataType>& types) override { Inner->AddDataTypes(types); }
    void AddCalibrations(const std::vector<VDBCalibration>& c) override { Inner->AddCalibrations(c); }
    std::vector<VDBCalibration> GetCalibrations() override { return Inner->GetCalibrations(); }
    std::vector<VDBCalibration> GetCalibrationsWithoutStartEndFrequency() override
    {
        return Inner->GetCalibrationsWithoutStartEndFrequency();
    }
    std::vector<VDBCalValue> GetCalValues() override { return Inner->GetCalValues(); }
    VAddLocationResult AddLocation(const VDBLocation& location) override
    {
        return Inner->AddLocation(location);
    }
    void DeleteLocations(const std::vector<int64_t>& ids) override { Inner->DeleteLocations(ids); }
    std::vector<VDBLocation> GetLocations() override { return Inner->GetLocations(); }
    void SetLocationAvailable(int64_t locationId, bool isAvailable) override
    {
        Record([&] { AvailabilityCalls.emplace_back(locationId, isAvailable); });
        Inner->SetLocationAvailable(locationId, isAvailable);
    }
    int64_t AddOrUpdateDataFile(const VDBDataFile& file) override { return Inner->AddOrUpdateDataFile(file); }
    std::optional<std::pair<int64_t, std::wstring>> FindDataFile(const std::wstring& fileName,
                                                                 const std::wstring& folder) override
    {
        return Inner->FindDataFile(fileName, folder);
    }
    std::optional<int64_t> FindUnchangedDataFile(const std::wstring& fileName, const std::wstring& folder,
                                                 const VDateTime& lastModified, int64_t fileSize) override
    {
        if (!FailFindUnchangedFor.empty() && fileName == FailFindUnchangedFor)
            throw DbError("disk I/O error");
        return Inner->FindUnchangedDataFile(fileName, folder, lastModified, fileSize);
    }
    void MarkDataFilesSeen(const std::vector<int64_t>& ids, int64_t locationId,
                           const std::wstring& scanId) override
    {
        Record([&] { SeenBatchSizes.push_back(ids.size()); });
        Inner->MarkDataFilesSeen(ids, locationId, scanId);
    }
    bool RemoveDataFilesNotSeen(int64_t locationId, const std::wstring& scanId) override
    {
        Record([&] { ++RemoveCalls; });
        return Inner->RemoveDataFilesNotSeen(locationId, scanId);
    }
    VDataFileQueryResult QueryDataFiles(const VDataFileQuery& query) override
    {
        return Inner->QueryDataFiles(query);
    }
    int64_t CountDataFiles() override { return Inner->CountDataFiles(); }
    void UpdateStatistics() override
    {
        Record([&] { ++StatisticsCalls; });
        Inner->UpdateStatistics();
    }
    bool DeleteUnusedCalValues() override { return Inner->DeleteUnusedCalValues(); }
    IEvent<VDbStatusChangedNotification>& StatusChangedEvent() override
    {
        return Inner->StatusChangedEvent();
    }

    // Set before a scan; read after it.
    std::wstring FailFindUnchangedFor;
    std::vector<size_t> SeenBatchSizes;
    std::vector<std::pair<int64_t, bool>> AvailabilityCalls;
    int RemoveCalls = 0;
    int StatisticsCalls = 0;

    void ClearRecords()
    {
        Record(
            [&]
            {
                SeenBatchSizes.clear();
                AvailabilityCalls.clear();
                RemoveCalls = 0;
                StatisticsCalls = 0;
            });
    }

private:
    template <typename F> void Record(F f)
    {
        std::lock_guard lock(Mutex);
        f();
    }

    std::shared_ptr<IOstroluxDb> Inner;
    std::mutex Mutex;
};

class VCrawlerFixture : public ::testing::Test
{
public:
    void SetUp() override
    {
        TestReader::ResetHooks();
        // A fresh catalogue file each time (a table of cases may set up again).
        Real.reset(
            CreateSqliteDb(Temp.WidePathOf("SQLiteDB" + std::to_string(++CatalogueCount) + ".db"), L""));
        Real->Open();
        Db = std::make_shared<VSpyDb>(Real);
        Db->AddDataTypes({VDBDataType{TestType, GetDataFileTypeName(TestType)}});
        Db->AddCalibrations(VDatafileCrawler::GetCalibrationSettings());
        Registry = MakeTestRegistry({VTestReaderKind{TestType, L"tst", std::string(TestMagic)}});
    }

    void TearDown() override { TestReader::ResetHooks(); }

    // Helpers around the test readers' process-wide state.
    struct TestReader
    {
        static void ResetHooks()
        {
            VTestReader::OnWait() = nullptr;
            TestReaderStats().ContentTests = 0;
            TestReaderStats().Reads = 0;
        }
    };

    // A folder under the temporary folder (parents created); its wide path.
    std::wstring Folder(const std::string& name) const
    {
        const std::wstring path = Temp.WidePathOf(name);
        CreateDirectories(path, true);
        return path;
    }

    // Writes a file under the temporary folder, creating its folders.
    std::wstring Write(const std::string& name, const std::string& bytes) const
    {
        const size_t slash = name.rfind('/');
        if (slash != std::string::npos)
            Folder(name.substr(0, slash));
        return Temp.WriteFile(name, bytes);
    }

    VDBLocation AddLocation(const std::string& name, bool isAvailable = true)
    {
        VDBLocation location;
        location.Path = Folder(name);
        location.IsAvailable = isAvailable;
        const VAddLocationResult result = Db->AddLocation(location);
        EXPECT_TRUE(result.LocationID.has_value()) << WideToUtf8(result.ErrorMessage);
        location.LocationID = result.LocationID;
        return location;
    }

    std::vector<VDBDataFile> AllFiles() { return Db->QueryDataFiles(VDataFileQuery{}).Rows; }

    std::optional<VDBDataFile> FileNamed(const std::wstring& name)
    {
        for (VDBDataFile& file : AllFiles())
        {
            if (file.FileName == name)
                return file;
        }
        return std::nullopt;
    }

    std::vector<std::wstring> FileNames()
    {
        std::vector<std::wstring> names;
        for (const VDBDataFile& file : AllFiles())
            names.push_back(file.FileName);
        std::sort(names.begin(), names.end());
        return names;
    }

    VTempFolder Temp;
    int CatalogueCount = 0;
    std::shared_ptr<IOstroluxDb> Real;
    std::shared_ptr<VSpyDb> Db;
    std::shared_ptr<VEchoDataFileReader> Registry;
};

} // namespace Ostrolux::Test
