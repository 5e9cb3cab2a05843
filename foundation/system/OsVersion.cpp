/*
 * Reads the system's version record once per process into a function-local static and answers
 * every VOsVersion getter from that cached copy. ProcessData asks GetRtlVersion for the record,
 * copies its numbers and service-pack text only when the read succeeds, and always leaves the
 * classification at wvOther, which IsRefusedWindowsVersion does not refuse. ClassifyWindowsVersion
 * and the name table map a platform id, version numbers, product type and bitness to
 * WindowsVersion values and their display names. The Detail helpers turn the cached data into a
 * service-pack number, platform and product-type names, a float version and a one-line or
 * multi-line report.
 */
#include "foundation/system/OsVersion.h"

#include "foundation/text/Encoding.h"
#include "foundation/text/Format.h"
#include "foundation/text/NumberParse.h"

#include <cstring>
#include <iterator>

namespace Ostrolux
{
namespace
{

using namespace Platform;

// Counts units up to the first zero, or to the end of the array when the record holds no
// terminator, so a full buffer is never read past its end.
std::wstring CsdVersion(const OSVERSIONINFOEXW& record)
{
    size_t length = 0;
    while (length < std::size(record.szCSDVersion) && record.szCSDVersion[length] != 0)
        ++length;
    return FromUtf16(std::u16string_view(record.szCSDVersion, length));
}

// Filled on the first construction of a VOsVersion.
const Detail::VOsVersionData& ProcessData()
{
    // The lambda runs once, on the first call, and C++ makes that initialization thread-safe;
    // every later call returns the same object.
    static const Detail::VOsVersionData data = []
    {
        Detail::VOsVersionData d;
        std::memset(&d.VersionRecord, 0, sizeof d.VersionRecord);
        d.VersionRecord.dwOSVersionInfoSize = sizeof d.VersionRecord;
        // When the read fails the numbers stay 0 and the service-pack text stays empty.
        d.HasExtendedInfo = GetRtlVersion(d.VersionRecord);
        if (d.HasExtendedInfo)
        {
            d.MajorVersion = d.VersionRecord.dwMajorVersion;
            d.MinorVersion = d.VersionRecord.dwMinorVersion;
            d.BuildNumber = d.VersionRecord.dwBuildNumber;
            d.PlatformId = d.VersionRecord.dwPlatformId;
            d.ServicePackText = CsdVersion(d.VersionRecord);
        }
        // No Linux system is refused: the classification stays Other whatever the numbers are.
        d.Version = wvOther;
        return d;
    }();
    return data;
}

} // namespace

// Each position matches the enum value of the same number, from wvOther at 0 to wvWindows10x64 at
// 20.
std::wstring GetWindowsVersionName(WindowsVersion version)
{
    static const wchar_t* const names[] = {
        L"Other",
        L"Windows 3.1",
        L"Windows 95",
        L"Windows 98",
        L"Windows ME",
        L"Windows NT 4",
        L"Windows 2000",
        L"Windows XP",
        L"Windows Server 2003",
        L"Windows XP x64 Edition",
        L"Windows Server 2003 x64 Edition",
        L"Windows Vista x32 Edition",
        L"Windows Vista x64 Edition",
        L"Windows 7 x32 Edition",
        L"Windows 7 x64 Edition",
        L"Windows 8 x32 Edition",
        L"Windows 8 x64 Edition",
        L"Windows 8.1 x32 Edition",
        L"Windows 8.1 x64 Edition",
        L"Windows 10 x32 Edition",
        L"Windows 10 x64 Edition",
    };
    const auto index = static_cast<int32_t>(version);
    return index >= 0 && index < static_cast<int32_t>(std::size(names)) ? names[index] : names[0];
}

bool IsRefusedWindowsVersion(WindowsVersion version)
{
    // One bit per refused value: 1 to 9 and 11 to 14.
    constexpr uint32_t Refused = 0x7BFE;
    // Example: for wvWindowsServer2003x64 (10) bit 10 of the mask is clear, so it starts;
    // wvWindows8x32 (15) fails the upper bound before the mask is read.
    const auto value = static_cast<int32_t>(version);
    return value >= 0 && value <= 14 && ((Refused >> value) & 1u) != 0;
}

std::wstring RefusedWindowsVersionMessage(WindowsVersion version)
{
    return L"This version of Ostrolux is not supported when running under " + GetWindowsVersionName(version) +
           L".\nPlease consult the program documentation for supported operating systems.";
}

WindowsVersion ClassifyWindowsVersion(uint32_t platformId, uint32_t major, uint32_t minor,
                                      bool hasExtendedInfo, uint8_t productType, bool is64Bit)
{
    // The platform id decides first; only the 9x and NT branches look at the version numbers.
    if (platformId == VER_PLATFORM_WIN32s)
        return wvWindows31;
    if (platformId == VER_PLATFORM_WIN32_WINDOWS)
    {
        if (major != 4)
            return wvOther;
        // Example: major 4 with minor 10 gives wvWindows98, while minor 50 gives wvOther.
        return minor == 0 ? wvWindows95 : minor == 10 ? wvWindows98 : minor == 90 ? wvWindowsMe : wvOther;
    }
    if (platformId != VER_PLATFORM_WIN32_NT)
        return wvOther;
    switch (major)
    {
    case 4:
        return wvWindowsNT4;
    case 5:
        if (minor == 0)
            return wvWindows2000;
        if (minor == 1)
            return wvWindowsXP;
        // Version 5.2 is classified only with the extended record; without it the result is
        // wvOther even on a 32-bit system.
        if (minor != 2 || !hasExtendedInfo)
            return wvOther;
        if (!is64Bit)
            return wvWindowsServer2003;
        // On 64-bit, a server or domain-controller product type gives the Server 2003 x64 value
        // and any other type gives XP x64.
        return productType == VER_NT_DOMAIN_CONTROLLER || productType == VER_NT_SERVER
                   ? wvWindowsServer2003x64
                   : wvWindowsXPx64;
    case 6:
    {
        static const WindowsVersion workstations[][2] = {{wvWindowsVistax32, wvWindowsVistax64},
                                                         {wvWindows7x32, wvWindows7x64},
                                                         {wvWindows8x32, wvWindows8x64},
                                                         {wvWindows81x32, wvWindows81x64}};
        // The minor check keeps the row index within the table's four rows, and any product type
        // but workstation, such as a server, gives wvOther.
        if (minor > 3 || productType != VER_NT_WORKSTATION)
            return wvOther;
        // Example: 6.1 on a 64-bit workstation reads row 1, column 1, which is wvWindows7x64.
        return workstations[minor][is64Bit ? 1 : 0];
    }
    case 10:
        // Only 10.0 is known; the bitness picks the edition.
        return minor == 0 ? (is64Bit ? wvWindows10x64 : wvWindows10x32) : wvOther;
    default:
        return wvOther;
    }
}

bool GetRtlVersion(OSVERSIONINFOEXW& record)
{
    std::memset(&record, 0, sizeof record);
    record.dwOSVersionInfoSize = sizeof record;
    // A status of 0 from RtlGetVersion counts as success; any other status gives false.
    return Platform::RtlGetVersion(record) == 0;
}

namespace Detail
{

uint32_t ServicePackMajor(const std::wstring& servicePackText)
{
    static const std::wstring marker = L"Service Pack ";
    const size_t at = servicePackText.find(marker);
    // Example: "Service Pack 3" finds the marker at 0 and reads the single character at 13, giving
    // 3; "Service Pack " with nothing after it, or a text without the marker, gives 0.
    if (at == std::wstring::npos || at + marker.size() >= servicePackText.size())
        return 0;
    uint32_t number = 0;
    const VParseResult result =
        ParseNumber(std::wstring_view(servicePackText).substr(at + marker.size(), 1), number);
    // When ParseNumber does not report Ok the result is 0.
    return result.Status == VParseResult::Ok ? number : 0;
}

std::wstring PlatformName(uint32_t platformId)
{
    switch (platformId)
    {
    case VER_PLATFORM_WIN32s:
        return L"Win32s on Windows 3.1";
    case VER_PLATFORM_WIN32_WINDOWS:
        return L"Win32 on Windows 95/98/Me";
    case VER_PLATFORM_WIN32_NT:
        return L"Windows NT";
    default:
        return L"unknown OS platform ID";
    }
}

std::wstring ProductTypeName(const VOsVersionData& data)
{
    if (!data.HasExtendedInfo)
        return L"UNKNOWN";
    switch (data.VersionRecord.wProductType)
    {
    case VER_NT_SERVER:
        return L"VER_NT_SERVER";
    case VER_NT_DOMAIN_CONTROLLER:
        return L"VER_NT_DOMAIN_CONTROLLER";
    case VER_NT_WORKSTATION:
        return L"VER_NT_WORKSTATION";
    default:
        return L"UNKNOWN";
    }
}

float VersionAsFloat(uint32_t major, uint32_t minor)
{
    // Divides the minor number by ten until it is below 1 and adds it to the major number: 6 and 3
    // give 6.3, 6 and 10 give 6.1, and minor 0 gives 6.0. The result is a float, so it is
    // approximate.
    float fraction = static_cast<float>(minor);
    while (fraction >= 1.0f)
        fraction /= 10.0f;
    return static_cast<float>(major) + fraction;
}

std::wstring OsVersionReport(const VOsVersionData& data, bool is64BitWindows, bool oneLine)
{
    // The service-pack number is reported only for the NT platform; other platforms get an empty
    // text in its place in both forms.
    const std::wstring servicePackLine =
        data.PlatformId == VER_PLATFORM_WIN32_NT
            ? Format(L"NT service pack: %d", ServicePackMajor(data.ServicePackText))
            : std::wstring();
    const std::wstring name = GetWindowsVersionName(data.Version);
    const std::wstring platform = PlatformName(data.PlatformId);
    // The CSD text is read again from the record, so it matches what GetServicePack returns.
    const std::wstring csd = CsdVersion(data.VersionRecord);
    if (oneLine)
        return Format(L"%s %d.%d.%d %d(%s) %s %s", name, data.MajorVersion, data.MinorVersion,
                      data.BuildNumber, data.PlatformId, platform, csd, servicePackLine);
    std::wstring report = Format(L"Operating system: %s\r\n\r\nVersion Information\r\nmajor: %d\r\nminor: "
                                 L"%d\r\nbuild: %d\r\nplatform: %d (%s)\r\nCSD version: %s\r\n%s\r\n",
                                 name, data.MajorVersion, data.MinorVersion, data.BuildNumber,
                                 data.PlatformId, platform, csd, servicePackLine);
    // The product type is listed only when the extended record was read.
    if (data.HasExtendedInfo)
    {
        report += L"\r\nExtended information\r\n";
        report +=
            Format(L"Product Type: %s (%d)\r\n", ProductTypeName(data), data.VersionRecord.wProductType);
    }
    report += is64BitWindows ? L"64 bit OS: Yes\r\n" : L"64 bit OS: No\r\n";
    return report;
}

} // namespace Detail

VOsVersion::VOsVersion()
{
    // Calling ProcessData here makes the first construction do the read, so the getters only
    // return cached values.
    ProcessData();
}

WindowsVersion VOsVersion::GetWindowsVersion() const
{
    return ProcessData().Version;
}

std::wstring VOsVersion::GetWindowsVersionName() const
{
    return Ostrolux::GetWindowsVersionName(ProcessData().Version);
}

uint32_t VOsVersion::GetMajorVersion() const
{
    return ProcessData().MajorVersion;
}

uint32_t VOsVersion::GetMinorVersion() const
{
    return ProcessData().MinorVersion;
}

uint32_t VOsVersion::GetBuildNumber() const
{
    return ProcessData().BuildNumber;
}

uint32_t VOsVersion::GetPlatformId() const
{
    return ProcessData().PlatformId;
}

std::wstring VOsVersion::GetServicePack() const
{
    return CsdVersion(ProcessData().VersionRecord);
}

uint32_t VOsVersion::GetServicePackMajor() const
{
    // The number comes from the copied ServicePackText, which stays empty when the read failed, so
    // it is then 0.
    return Detail::ServicePackMajor(ProcessData().ServicePackText);
}

std::wstring VOsVersion::GetPlatformName() const
{
    return Detail::PlatformName(ProcessData().PlatformId);
}

std::wstring VOsVersion::GetProductTypeName() const
{
    return Detail::ProductTypeName(ProcessData());
}

bool VOsVersion::Is64BitWindows() const
{
    return sizeof(void*) == 8; // the program is a 64-bit process
}

float VOsVersion::GetVersionAsFloat() const
{
    return Detail::VersionAsFloat(ProcessData().MajorVersion, ProcessData().MinorVersion);
}

std::wstring VOsVersion::GetReport(bool oneLine) const
{
    return Detail::OsVersionReport(ProcessData(), Is64BitWindows(), oneLine);
}

} // namespace Ostrolux
