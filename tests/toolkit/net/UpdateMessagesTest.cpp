// The update messages' ids and the texts both programs show: update kinds, byte sizes and remaining
// times.
#include "toolkit/net/UpdateMessages.h"

#include "foundation/text/UserLocale.h"
#include "platform/MessageBus.h"

#include <set>

#include <gtest/gtest.h>

namespace Ostrolux
{
namespace
{

// Pins the user's locale for the lifetime of the object.
class VScopedUserLocale
{
public:
    explicit VScopedUserLocale(const char* name) : Previous(*UserLocale())
    {
        SetUserLocale(MakeUserLocale(name, name));
    }
    ~VScopedUserLocale() { SetUserLocale(Previous); }

private:
    VUserLocale Previous;
};

TEST(UpdateMessages, EachNameHasItsOwnRegisteredId)
{
    const struct
    {
        uint32_t (*Getter)();
        const char* Name;
    } messages[] = {
        {GetQuorvaneUpdatesAvailableMessage, "Quorvane_updates_available"},
        {GetOstroluxUpdatesAvailableMessage, "Ostrolux_updates_available"},
        {GetQuorvaneRecheckForUpdatesMessage, "Quorvane_recheck_for_updates"},
        {GetOstroluxRecheckForUpdatesMessage, "Ostrolux_recheck_for_updates"},
    };
    std::set<uint32_t> ids;
    for (const auto& m : messages)
    {
        SCOPED_TRACE(m.Name);
        const uint32_t id = m.Getter();
        EXPECT_GE(id, Platform::FirstRegisteredMessage);
        EXPECT_EQ(m.Getter(), id);
        EXPECT_EQ(Platform::FindWindowMessage(m.Name), id);
        EXPECT_EQ(Platform::GetWindowMessageName(id), m.Name);
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), 4u);
}

TEST(UpdateMessages, UpdateTypeTexts)
{
    const struct
    {
        int Code;
        const wchar_t* Text;
    } cases[] = {
        {0, L"Update"},
        {2, L"Update"},
        {6, L"Update"},
        {3, L"Help file update"},
        {7, L"Help file update"},
        {4, L"New version"},
        {8, L"New version"},
        {9, L"None"},
        {1, L""},
        {5, L""},
        {10, L""},
        {-1, L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UpdateTypeText(c.Code), c.Text) << c.Code;
}

TEST(UpdateMessages, ByteSizesInTheLargestUnitExceeded)
{
    const VScopedUserLocale english("en_US.UTF-8");
    const struct
    {
        int Bytes;
        const wchar_t* Text;
        const wchar_t* Exact;
    } cases[] = {
        {0, L"0 bytes", L"0 bytes"},
        {1, L"1 bytes", L"1 bytes"},
        {1024, L"1024 bytes", L"1024 bytes"},
        {1025, L"1 KB", L"1 KB"},
        {1536, L"1.5 KB", L"1.5 KB"},
        // Two decimals, rounded half away from zero: 1.125 KB.
        {1152, L"1.13 KB", L"1.13 KB"},
        {1048576, L"1024 KB", L"1024 KB"},
        {1048577, L"1 MB", L"1 MB"},
        {1572864, L"1.5 MB", L"1.5 MB"},
        {1073741824, L"1024 MB", L"1024 MB"},
        // In single precision 2^30 + 1 is 2^30, which is not above 2^30.
        {1073741825, L"1024 MB", L"1 GB"},
        {1073741888, L"1024 MB", L"1 GB"},
        {1610612736, L"1.5 GB", L"1.5 GB"},
        {2147483647, L"2 GB", L"2 GB"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(FormatByteSize(c.Bytes), c.Text) << c.Bytes;
        EXPECT_EQ(FormatByteSizeExact(c.Bytes), c.Exact) << c.Bytes;
    }
    // The updater's counts go beyond 32 bits.
    EXPECT_EQ(FormatByteSizeExact(int64_t{5} << 30), L"5 GB");
}

TEST(UpdateMessages, ByteSizesUseTheUsersDecimalSeparator)
{
    const VScopedUserLocale german("de_DE.UTF-8");
    ASSERT_EQ(UserLocale()->DecimalSeparator, L',') << "de_DE.UTF-8 is not installed (tools/setup)";
    EXPECT_EQ(FormatByteSize(1536), L"1,5 KB");
    EXPECT_EQ(FormatByteSize(1024), L"1024 bytes");
    EXPECT_EQ(FormatByteSizeExact(1073741825), L"1 GB");
    EXPECT_EQ(FormatByteSizeExact(1610612736), L"1,5 GB");
}

TEST(UpdateMessages, RemainingTimes)
{
    const struct
    {
        int Seconds;
        const wchar_t* Text;
    } cases[] = {
        {-1, L"Unknown time"},
        {-86400, L"Unknown time"},
        {0, L"Less than 10 seconds"},
        {9, L"Less than 10 seconds"},
        {10, L"Less than 20 seconds"},
        {19, L"Less than 20 seconds"},
        {20, L"Less than 30 seconds"},
        {29, L"Less than 30 seconds"},
        {30, L"Less than a minute"},
        {59, L"Less than a minute"},
        {60, L"60 seconds"},
        {61, L"1 minute"},
        {119, L"1 minute"},
        {120, L"2 minutes"},
        {3600, L"60 minutes"},
        {3601, L"1 hour"},
        {7200, L"2 hours"},
        {86400, L"24 hours"},
        {86401, L"1 day"},
        {172800, L"2 days"},
        {2147483647, L"24855 days"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatTimeRemaining(c.Seconds), c.Text) << c.Seconds;
}

} // namespace
} // namespace Ostrolux
