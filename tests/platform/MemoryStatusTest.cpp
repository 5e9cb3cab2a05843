/*
 * Tests parsing of meminfo-style text into a memory status, and one live read of this machine. The
 * cases check that MemTotal, MemAvailable (or MemFree without it) and SwapFree in kB become bytes.
 * They also check that a missing, malformed or overflowing figure is refused and leaves the output
 * unchanged.
 */
#include "platform/MemoryStatus.h"

#include <string>

#include <gtest/gtest.h>

namespace Ostrolux
{
namespace
{

constexpr uint64_t KiB = 1024;
constexpr uint64_t GiB = 1024 * 1024 * 1024;

TEST(MemoryStatus, ParsesTheFiguresOfMemInfo)
{
    struct Case
    {
        const char* name;
        std::string text;
        uint64_t total;
        uint64_t available;
        uint64_t swapFree;
    };
    // Figures are in kB and multiplied by 1024; 18014398509481983 kB, one less than 2^54, times
    // 1024 is just under 2^64 bytes.
    const Case cases[] = {
        {"a machine of today, beyond 32 bits",
         "MemTotal:       65641472 kB\nMemFree:         1234567 kB\nMemAvailable:   50331648 kB\n"
         "Buffers:          123456 kB\nSwapTotal:       8388604 kB\nSwapFree:        8388600 kB\n"
         "HugePages_Total:       0\n",
         65641472 * KiB, 50331648 * KiB, 8388600 * KiB},
        {"an old kernel without MemAvailable takes MemFree", "MemTotal: 1024 kB\nMemFree: 512 kB\n",
         1024 * KiB, 512 * KiB, 0},
        {"no swap, CRLF line ends, no final line end",
         "SwapFree: 0 kB\r\nMemAvailable: 7 kB\r\nMemTotal: 9 kB", 9 * KiB, 7 * KiB, 0},
        {"the largest figure that fits 64 bits in bytes", "MemTotal: 18014398509481983 kB\n",
         18014398509481983 * KiB, 0, 0},
    };
    for (const Case& c : cases)
    {
        Platform::VMemoryStatus status;
        ASSERT_TRUE(Platform::ParseMemInfo(c.text, status)) << c.name;
        EXPECT_EQ(status.TotalPhys, c.total) << c.name;
        EXPECT_EQ(status.AvailPhys, c.available) << c.name;
        EXPECT_EQ(status.AvailPageFile, c.swapFree) << c.name;
    }
}

TEST(MemoryStatus, RefusesTextsWithoutAUsableTotal)
{
    const char* const texts[] = {
        "",
        "MemFree: 512 kB\n",
        "MemTotal: kB\n",
        "MemTotal: 12x kB\n",
        "MemTotal: 1024\n",
        "MemTotal: -5 kB\n",
        "MemTotal: 18014398509481984 kB\n", // one KiB too many for 64 bits
        "MemTotal: 99999999999999999999999 kB\n",
        "MemTotal: 1024 kB\nSwapFree: lots kB\n",
        "\x01\xff:\n:::\n",
    };
    for (const char* text : texts)
    {
        // Starting values of 1, 2 and 3 show that a refused text leaves TotalPhys untouched.
        Platform::VMemoryStatus status{1, 2, 3};
        // The SwapFree case is refused despite a valid total, so an unusable figure fails the
        // whole text.
        EXPECT_FALSE(Platform::ParseMemInfo(text, status)) << text;
        EXPECT_EQ(status.TotalPhys, 1u) << "left unchanged: " << text;
    }
}

TEST(MemoryStatus, ReadsThisMachine)
{
    Platform::VMemoryStatus status;
    ASSERT_TRUE(Platform::ReadMemoryStatus(status));
    // Plausible bounds: at least 64 MiB in total, available no more than total, total under 1 PiB.
    EXPECT_GE(status.TotalPhys, 64 * 1024 * KiB);
    EXPECT_LE(status.AvailPhys, status.TotalPhys);
    EXPECT_LT(status.TotalPhys, 1024 * 1024 * GiB);
}

} // namespace
} // namespace Ostrolux
