#include "foundation/files/ReadBuffer.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <set>
#include <vector>

#include <gtest/gtest.h>

namespace
{

using namespace Ostrolux;

// Fills the buffer with a pattern of the seed and tells whether it reads back whole.
bool HoldsWhatIsWritten(unsigned char* bytes, std::size_t size, unsigned seed)
{
    for (std::size_t i = 0; i < size; i += 4093)
        bytes[i] = static_cast<unsigned char>(i * 31 + seed);
    bytes[size - 1] = static_cast<unsigned char>(seed);
    for (std::size_t i = 0; i < size; i += 4093)
        if (bytes[i] != static_cast<unsigned char>(i * 31 + seed))
            return false;
    return bytes[size - 1] == static_cast<unsigned char>(seed);
}

TEST(ReadBuffer, LargeBuffersAreKeptForTheNextTakerOfTheirSizeAndHoldWhatIsWrittenAgain)
{
    constexpr std::size_t Size = 4 << 20;
    // More than are kept: the rest are freed.
    std::vector<VReadBuffer<unsigned char>> first;
    std::set<const void*> addresses;
    for (int i = 0; i < 24; ++i)
    {
        first.push_back(TakeReadBuffer<unsigned char>(Size));
        ASSERT_TRUE(first.back());
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(first.back().get()) % LargeReadBuffer, 0u);
        ASSERT_TRUE(HoldsWhatIsWritten(first.back().get(), Size, 1));
        addresses.insert(first.back().get());
    }
    first.clear();

    // Another size finds none of them.
    const VReadBuffer<unsigned char> other = TakeReadBuffer<unsigned char>(Size * 2);
    ASSERT_TRUE(other);
    EXPECT_EQ(addresses.count(other.get()), 0u);
    ASSERT_TRUE(HoldsWhatIsWritten(other.get(), Size * 2, 2));

    // The same size gets kept ones back, whose memory (given to the system to take if it needs it)
    // holds what is written to it from then on.
    std::vector<VReadBuffer<unsigned char>> second;
    int reused = 0;
    for (int i = 0; i < 24; ++i)
    {
        second.push_back(TakeReadBuffer<unsigned char>(Size));
        ASSERT_TRUE(second.back());
        reused += addresses.count(second.back().get()) ? 1 : 0;
        ASSERT_TRUE(HoldsWhatIsWritten(second.back().get(), Size, static_cast<unsigned>(3 + i)));
    }
    EXPECT_GE(reused, 16);
    for (int i = 0; i < 24; ++i)
        ASSERT_TRUE(HoldsWhatIsWritten(second[static_cast<std::size_t>(i)].get(), Size,
                                       static_cast<unsigned>(3 + i)));
}

TEST(ReadBuffer, SmallAndImpossibleSizes)
{
    const VReadBuffer<char> small = TakeReadBuffer<char>(100);
    ASSERT_TRUE(small);
    std::memset(small.get(), 'x', 100);
    EXPECT_TRUE(TakeReadBuffer<char>(0));
    // Sizes that do not round up to whole huge pages, or whose bytes do not fit a size_t.
    EXPECT_FALSE(TakeReadBuffer<char>(std::numeric_limits<std::size_t>::max()));
    EXPECT_FALSE(TakeReadBuffer<std::uint64_t>(std::numeric_limits<std::size_t>::max() / 4));
}

} // namespace
