#pragma once

// A stand-in updater for the tests that show the main window: the window's start-up update check
// finds "Kestrune.exe" in a program-files folder of the tests, and its start is only recorded, so no
// updater runs and no missing-updater warning shows. Registered as a global test environment:
//
//     testing::Environment* const StandIn = testing::AddGlobalTestEnvironment(new VStandInUpdater);

#include "app/UpdateCheck.h"
#include "tests/support/TempFolder.h"
#include "toolkit/application/ProcessStart.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace Ostrolux::Test
{

class VStandInUpdater : public testing::Environment
{
public:
    void SetUp() override
    {
        namespace fs = std::filesystem;
        const fs::path file = fs::path(Folder.Path()) / "Quorvane Software/Quorvane Updater/Kestrune.exe";
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "stand-in";
        SetUpdaterProgramFilesFolder(Folder.WidePathOf(""));
        SetProcessStartFunction([](const std::wstring&, const std::vector<std::wstring>&) { return true; });
    }
    void TearDown() override
    {
        SetProcessStartFunction(nullptr);
        SetUpdaterProgramFilesFolder(std::nullopt);
    }

private:
    VTempFolder Folder;
};

} // namespace Ostrolux::Test
