#pragma once

// The operating system's version: read once per process, answered as numbers, a classification into
// WindowsVersion values with their names, the service-pack text and a text report. This build runs
// on Linux: the record comes from the kernel (NT platform id, major version at least 6) and the
// classification is always Other, so no system is refused; ClassifyWindowsVersion keeps the rule
// that a Windows record would follow, and IsRefusedWindowsVersion the start-up's rule over its values.

#include "platform/SystemVersion.h"

#include <cstdint>
#include <string>

namespace Ostrolux
{

enum WindowsVersion : int32_t
{
    wvOther = 0,
    wvWindows31 = 1,
    wvWindows95 = 2,
    wvWindows98 = 3,
    wvWindowsMe = 4,
    wvWindowsNT4 = 5,
    wvWindows2000 = 6,
    wvWindowsXP = 7,
    wvWindowsServer2003 = 8,
    wvWindowsXPx64 = 9,
    wvWindowsServer2003x64 = 10,
    wvWindowsVistax32 = 11,
    wvWindowsVistax64 = 12,
    wvWindows7x32 = 13,
    wvWindows7x64 = 14,
    wvWindows8x32 = 15,
    wvWindows8x64 = 16,
    wvWindows81x32 = 17,
    wvWindows81x64 = 18,
    wvWindows10x32 = 19,
    wvWindows10x64 = 20,
};

// The display name of a value; "Other" for 0 and for any value outside 1 to 20.
std::wstring GetWindowsVersionName(WindowsVersion version);

// Whether the program refuses to start on the version: Windows 3.1 to Windows 7 x64 Edition (1 to
// 14) but Windows Server 2003 x64 Edition (10). Other, Windows 8 and later, and values outside the
// table start.
bool IsRefusedWindowsVersion(WindowsVersion version);
// The text of the box that refuses a version, naming it.
std::wstring RefusedWindowsVersionMessage(WindowsVersion version);

// The classification of a Windows version record.
WindowsVersion ClassifyWindowsVersion(uint32_t platformId, uint32_t major, uint32_t minor,
                                      bool hasExtendedInfo, uint8_t productType, bool is64Bit);

// Zeroes the record, sets its size to 284 and fills it; true on success.
bool GetRtlVersion(Platform::OSVERSIONINFOEXW& record);

namespace Detail
{

// The process-wide version data that VOsVersion answers from.
struct VOsVersionData
{
    Platform::OSVERSIONINFOEXW VersionRecord{};
    bool HasExtendedInfo = false;
    uint32_t MajorVersion = 0;
    uint32_t MinorVersion = 0;
    uint32_t BuildNumber = 0;
    uint32_t PlatformId = 0;
    std::wstring ServicePackText;
    WindowsVersion Version = wvOther;
};

// The one digit after "Service Pack " in the text, 0 when there is none.
uint32_t ServicePackMajor(const std::wstring& servicePackText);
std::wstring PlatformName(uint32_t platformId);
std::wstring ProductTypeName(const VOsVersionData& data);
float VersionAsFloat(uint32_t major, uint32_t minor);
std::wstring OsVersionReport(const VOsVersionData& data, bool is64BitWindows, bool oneLine);

} // namespace Detail

class VOsVersion
{
public:
    // Reads the system's version on the first construction in the process.
    VOsVersion();

    WindowsVersion GetWindowsVersion() const;
    std::wstring GetWindowsVersionName() const;
    uint32_t GetMajorVersion() const;
    uint32_t GetMinorVersion() const;
    uint32_t GetBuildNumber() const;
    uint32_t GetPlatformId() const;
    std::wstring GetServicePack() const;
    uint32_t GetServicePackMajor() const;
    std::wstring GetPlatformName() const;
    std::wstring GetProductTypeName() const;
    bool Is64BitWindows() const;
    float GetVersionAsFloat() const;
    std::wstring GetReport(bool oneLine) const;
};

} // namespace Ostrolux
