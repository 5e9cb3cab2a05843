#pragma once

// A real catalogue in a temporary folder behind a spy that records the calls a scan makes (and can
// fail one), a registry of test readers, and helpers to build fixture trees and read back what the
// scan stored.

#include "catalogue/OstroluxDb.h"
#include "crawler/DatafileCrawler.h"
#include "foundation/files/FileSystem.h"
#include "foundation/text/Encoding.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SpyDb.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestReaders.h"

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

namespace Ostrolux::Test
{

inline constexpr uint32_t TestType = 0xB0000000;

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
