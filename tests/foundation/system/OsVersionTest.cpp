/*
 * Checks how Windows version records are classified, named, refused and reported, and what this
 * build reads from the host. ClassifyWindowsVersion maps a platform id, major and minor version,
 * extended-record flag, product type and 64-bit flag to a WindowsVersion, which the name, refusal
 * and message functions then take. The Detail helpers format a hand-filled VOsVersionData into
 * names and reports. VOsVersion, GetRtlVersion and Platform::RtlGetVersion are checked against the
 * running system, and Platform::ParseKernelRelease against sample kernel release strings.
 */
#include "foundation/system/OsVersion.h"

#include <string>

#include <gtest/gtest.h>

namespace Ostrolux
{
namespace
{

TEST(OsVersionTest, TheClassificationOfWindowsRecords)
{
    // Platform 1 with major 4 names only minors 0, 10 and 90 (95, 98, Me); NT 5.2 needs the
    // extended record, then product type 1 with 64-bit gives XP x64, types 2 and 3 with 64-bit
    // give Server 2003 x64, and type 3 without 64-bit gives Server 2003.
    struct
    {
        // From 6.0 to 6.3 only product type 1 is named, split by the 64-bit flag; 10.0 is named
        // whatever the product type or extended flag, while 6.4, 8.0, 10.1, 11.0 and platform 3
        // all give wvOther.
        uint32_t PlatformId, Major, Minor;
        bool Extended;
        uint8_t ProductType;
        bool Is64;
        WindowsVersion Expected;
    } cases[] = {
        {0, 3, 10, false, 0, false, wvWindows31},
        {1, 4, 0, false, 0, false, wvWindows95},
        {1, 4, 10, false, 0, false, wvWindows98},
        {1, 4, 90, false, 0, false, wvWindowsMe},
        {1, 4, 20, false, 0, false, wvOther},
        {1, 5, 0, false, 0, false, wvOther},
        {2, 4, 7, false, 0, false, wvWindowsNT4},
        {2, 5, 0, true, 1, true, wvWindows2000},
        {2, 5, 1, true, 1, true, wvWindowsXP},
        {2, 5, 2, false, 3, true, wvOther},
        {2, 5, 2, true, 3, false, wvWindowsServer2003},
        {2, 5, 2, true, 3, true, wvWindowsServer2003x64},
        {2, 5, 2, true, 2, true, wvWindowsServer2003x64},
        {2, 5, 2, true, 1, true, wvWindowsXPx64},
        {2, 5, 3, true, 1, true, wvOther},
        {2, 6, 0, true, 1, false, wvWindowsVistax32},
        {2, 6, 0, true, 1, true, wvWindowsVistax64},
        {2, 6, 1, true, 1, false, wvWindows7x32},
        {2, 6, 1, true, 1, true, wvWindows7x64},
        {2, 6, 2, true, 1, true, wvWindows8x64},
        {2, 6, 3, true, 1, false, wvWindows81x32},
        {2, 6, 3, true, 1, true, wvWindows81x64},
        {2, 6, 3, true, 3, true, wvOther}, // a server edition
        {2, 6, 0, true, 2, true, wvOther},
        {2, 6, 4, true, 1, true, wvOther},
        {2, 8, 0, true, 1, true, wvOther},
        {2, 10, 0, true, 1, false, wvWindows10x32},
        {2, 10, 0, true, 3, true, wvWindows10x64},
        {2, 10, 0, false, 0, true, wvWindows10x64},
        {2, 10, 1, true, 1, true, wvOther},
        {2, 11, 0, true, 1, true, wvOther},
        {3, 4, 0, true, 1, true, wvOther},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(ClassifyWindowsVersion(c.PlatformId, c.Major, c.Minor, c.Extended, c.ProductType, c.Is64),
                  c.Expected)
            << c.PlatformId << " " << c.Major << "." << c.Minor << " type " << int(c.ProductType)
            << " 64:" << c.Is64;
    }
    // Values outside the enumeration, such as 21 or -1, fall back to "Other", as wvOther itself
    // does.
    EXPECT_EQ(GetWindowsVersionName(wvOther), L"Other");
    EXPECT_EQ(GetWindowsVersionName(wvWindows10x64), L"Windows 10 x64 Edition");
    EXPECT_EQ(GetWindowsVersionName(wvWindowsServer2003x64), L"Windows Server 2003 x64 Edition");
    EXPECT_EQ(GetWindowsVersionName(wvWindowsMe), L"Windows ME");
    EXPECT_EQ(GetWindowsVersionName(static_cast<WindowsVersion>(21)), L"Other");
    EXPECT_EQ(GetWindowsVersionName(static_cast<WindowsVersion>(-1)), L"Other");
}

TEST(OsVersionTest, RefusedVersionsAndTheirMessage)
{
    // Refusal holds for values 1 through 9 and 11 through 14; 0, 10, 15 through 20 and values
    // outside the enumeration pass.
    const struct
    {
        int32_t Value;
        bool Refused;
    } cases[] = {
        {0, false},  {1, true},   {2, true},   {3, true},   {4, true},   {5, true},
        {6, true},   {7, true},   {8, true},   {9, true},   {10, false}, {11, true},
        {12, true},  {13, true},  {14, true},  {15, false}, {16, false}, {17, false},
        {18, false}, {19, false}, {20, false}, {-1, false}, {21, false}, {31, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsRefusedWindowsVersion(static_cast<WindowsVersion>(c.Value)), c.Refused) << c.Value;

    // The message puts the version's name into a fixed first sentence and adds a fixed second
    // line.
    EXPECT_EQ(RefusedWindowsVersionMessage(wvWindows7x64),
              L"This version of Ostrolux is not supported when running under Windows 7 x64 Edition.\n"
              L"Please consult the program documentation for supported operating systems.");
    EXPECT_EQ(RefusedWindowsVersionMessage(wvWindowsXP),
              L"This version of Ostrolux is not supported when running under Windows XP.\n"
              L"Please consult the program documentation for supported operating systems.");
}

TEST(OsVersionTest, ThisSystemIsANewNtSystemThatIsNeverRefused)
{
    // Two separate objects must give the same report and build number, so the reading is
    // repeatable.
    const VOsVersion first;
    const VOsVersion second;
    EXPECT_EQ(first.GetPlatformId(), 2u);
    EXPECT_GE(first.GetMajorVersion(), 6u);
    EXPECT_EQ(first.GetWindowsVersion(), wvOther);
    EXPECT_FALSE(IsRefusedWindowsVersion(first.GetWindowsVersion()));
    EXPECT_EQ(first.GetWindowsVersionName(), L"Other");
    EXPECT_EQ(first.GetPlatformName(), L"Windows NT");
    EXPECT_EQ(first.GetProductTypeName(), L"VER_NT_WORKSTATION");
    EXPECT_TRUE(first.Is64BitWindows());
    // The service-pack text begins with "Linux ", while the service-pack number stays 0.
    EXPECT_EQ(first.GetServicePack().rfind(L"Linux ", 0), 0u) << first.GetServicePack();
    EXPECT_EQ(first.GetServicePackMajor(), 0u);
    EXPECT_EQ(second.GetReport(false), first.GetReport(false));
    EXPECT_EQ(second.GetBuildNumber(), first.GetBuildNumber());

    const std::wstring report = first.GetReport(false);
    // GetReport(false) gives the long form with CRLF breaks: the version name, then a Version
    // Information section, then Extended information.
    EXPECT_EQ(report.rfind(L"Operating system: Other\r\n\r\nVersion Information\r\nmajor: ", 0), 0u)
        << report;
    EXPECT_NE(report.find(L"\r\nplatform: 2 (Windows NT)\r\nCSD version: Linux "), std::wstring::npos)
        << report;
    EXPECT_NE(
        report.find(L"\r\nNT service pack: 0\r\n\r\nExtended information\r\nProduct Type: VER_NT_WORKSTATION "
                    L"(1)\r\n64 bit OS: Yes\r\n"),
        std::wstring::npos)
        << report;

    Platform::OSVERSIONINFOEXW record;
    // A preset major of 99 shows that GetRtlVersion overwrites the record.
    record.dwMajorVersion = 99;
    ASSERT_TRUE(GetRtlVersion(record));
    // GetRtlVersion sets the size field to 284 itself.
    EXPECT_EQ(record.dwOSVersionInfoSize, 284u);
    EXPECT_EQ(record.dwMajorVersion, first.GetMajorVersion());
    record.dwOSVersionInfoSize = 276;
    // RtlGetVersion refuses a record whose size field is 276 with a nonzero status.
    EXPECT_NE(Platform::RtlGetVersion(record), 0);
}

TEST(OsVersionTest, KernelReleases)
{
    struct
    {
        const char* Release;
        uint32_t Major, Minor, Patch;
    } cases[] = {
        {"6.1.0-18-amd64", 6, 1, 0},
        {"5.15.153.1-microsoft-standard-WSL2", 5, 15, 153},
        {"4.19", 4, 19, 0},
        {"6", 6, 0, 0},
        {"", 0, 0, 0},
        {"x.1", 0, 0, 0},
        {"99999999999.2.3", 4294967295u, 2, 3},
    };
    for (const auto& c : cases)
    {
        // Each field is the leading digits of a dot-separated part, so "0-18-amd64" gives 0;
        // missing parts give 0; a non-numeric first part leaves all three at 0 even for "x.1"; a
        // value beyond 32 bits is clamped to 4294967295.
        const auto release = Platform::ParseKernelRelease(c.Release);
        EXPECT_EQ(release.Major, c.Major) << c.Release;
        EXPECT_EQ(release.Minor, c.Minor) << c.Release;
        EXPECT_EQ(release.Patch, c.Patch) << c.Release;
    }
}

TEST(OsVersionTest, ServicePacksVersionsAsNumbersAndReports)
{
    struct
    {
        const wchar_t* Text;
        uint32_t Major;
    } packs[] = {{L"Service Pack 3", 3},       {L"", 0},
                 {L"Service Pack 12", 1},      {L"Service Pack ", 0},
                 {L"Service Pack x", 0},       {L"service pack 2", 0},
                 {L"Build Service Pack 2a", 2}};
    // Only one digit after "Service Pack " is read, so "12" gives 1 and "2a" gives 2; text may
    // precede the phrase, the match is case-sensitive, and no digit gives 0.
    for (const auto& p : packs)
        EXPECT_EQ(Detail::ServicePackMajor(p.Text), p.Major) << p.Text;

    // The minor's digits become the fraction: 90 gives 4.9 and 10 gives 5.1, so trailing zeros of
    // the minor are dropped.
    EXPECT_FLOAT_EQ(Detail::VersionAsFloat(6, 1), 6.1f);
    EXPECT_FLOAT_EQ(Detail::VersionAsFloat(10, 0), 10.0f);
    EXPECT_FLOAT_EQ(Detail::VersionAsFloat(4, 90), 4.9f);
    EXPECT_FLOAT_EQ(Detail::VersionAsFloat(5, 10), 5.1f);

    // Ids 0 and 1 have fixed names, 2 is "Windows NT" as the reports below show, and any other id
    // gets a fallback.
    EXPECT_EQ(Detail::PlatformName(0), L"Win32s on Windows 3.1");
    EXPECT_EQ(Detail::PlatformName(1), L"Win32 on Windows 95/98/Me");
    EXPECT_EQ(Detail::PlatformName(3), L"unknown OS platform ID");

    Detail::VOsVersionData data;
    data.HasExtendedInfo = true;
    data.MajorVersion = 6;
    data.MinorVersion = 1;
    data.BuildNumber = 7601;
    data.PlatformId = 2;
    data.ServicePackText = L"Service Pack 1";
    const char16_t csd[] = u"Service Pack 1";
    // The copy includes the terminating zero; the reports take the CSD text from this record, not
    // from ServicePackText.
    std::copy(std::begin(csd), std::end(csd), data.VersionRecord.szCSDVersion);
    data.VersionRecord.wProductType = 3;
    data.Version = wvWindows7x64;
    // Product type 3 with the extended record gives VER_NT_SERVER, and the long report shows the
    // number in brackets.
    EXPECT_EQ(Detail::ProductTypeName(data), L"VER_NT_SERVER");
    // The first flag is the 64-bit answer printed as Yes or No and the second picks the one-line
    // form, which joins name, major.minor.build, platform id and name, CSD text and NT service
    // pack but leaves out the 64-bit answer.
    EXPECT_EQ(Detail::OsVersionReport(data, true, true),
              L"Windows 7 x64 Edition 6.1.7601 2(Windows NT) Service Pack 1 NT service pack: 1");
    EXPECT_EQ(
        Detail::OsVersionReport(data, false, false),
        L"Operating system: Windows 7 x64 Edition\r\n\r\nVersion Information\r\nmajor: 6\r\nminor: 1\r\n"
        L"build: 7601\r\nplatform: 2 (Windows NT)\r\nCSD version: Service Pack 1\r\nNT service pack: 1\r\n"
        L"\r\nExtended information\r\nProduct Type: VER_NT_SERVER (3)\r\n64 bit OS: No\r\n");

    // Without the extended record, and on another platform: no product type, no service-pack line.
    data.HasExtendedInfo = false;
    data.PlatformId = 1;
    // Clearing the record empties the CSD text though ServicePackText is unchanged, so the CSD
    // fields below are empty.
    data.VersionRecord = {};
    data.Version = wvWindows98;
    // Without the extended record the product type name is UNKNOWN.
    EXPECT_EQ(Detail::ProductTypeName(data), L"UNKNOWN");
    EXPECT_EQ(Detail::OsVersionReport(data, true, true),
              L"Windows 98 6.1.7601 1(Win32 on Windows 95/98/Me)  ");
    // The Extended information section is gone, yet the 64-bit line still closes the report.
    EXPECT_EQ(
        Detail::OsVersionReport(data, true, false),
        L"Operating system: Windows 98\r\n\r\nVersion Information\r\nmajor: 6\r\nminor: 1\r\nbuild: 7601\r\n"
        L"platform: 1 (Win32 on Windows 95/98/Me)\r\nCSD version: \r\n\r\n64 bit OS: Yes\r\n");
}

} // namespace
} // namespace Ostrolux
