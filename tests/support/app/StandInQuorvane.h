#pragma once

// A stand-in Quorvane for the tests that open files in it: an ELF file with a version block of the
// given major version, written into a folder of the test and named by the installation key that the
// program's lookup reads (HKEY_LOCAL_MACHINE, "ExeInstalledTo"). Nothing runs it: the tests record
// the start through the process-start seam (toolkit/application/ProcessStart.h).

#include "foundation/system/RegKey.h"
#include "platform/VersionBlock.h"
#include "tests/support/ElfFixture.h"
#include "tests/support/TempFolder.h"

#include <cstdint>
#include <string>

namespace Ostrolux::Test
{

// Writes "Quorvane.exe" into folder, registers it and returns its path.
inline std::wstring InstallStandInQuorvane(const VTempFolder& folder, int major)
{
    Platform::VVersionBlockContent content;
    content.FixedInfo.dwFileVersionMS = static_cast<uint32_t>(major) << 16;
    const std::wstring path = folder.WriteFile(
        "Quorvane.exe",
        MakeElfFile({{Platform::VersionBlockSectionName, Platform::BuildVersionBlock(content)}}).Bytes);
    VRegKey64(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Quorvane Software\\Quorvane\\ExeInstalledTo",
              VRegKey::ModeCreate)
        .Write(L"Path", path);
    return path;
}

} // namespace Ostrolux::Test
