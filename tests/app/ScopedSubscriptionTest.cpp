/*
 * Checks that a VScopedSubscription removes only its own handler from a VEventHandler when it is
 * released, replaced, moved from or destroyed. A second subscription on the same event keeps
 * receiving every raise.
 */
#include "app/ScopedSubscription.h"

#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace Ostrolux
{

namespace
{

TEST(VScopedSubscription, ReleasingReplacingOrDestroyingUnsubscribesExactlyItsOwnHandler)
{
    VEventHandler<int> event;
    std::vector<int> calls;
    // handler(tag) makes a handler that records its tag, so calls shows which subscriptions a
    // raise reached.
    const auto handler = [&](int tag) { return [&calls, tag](const int&) { calls.push_back(tag); }; };
    const VScopedSubscription others(event.Subscribe(handler(0)));

    {
        VScopedSubscription held(event.Subscribe(handler(1)));
        event.Raise(0);
        EXPECT_EQ(calls, (std::vector<int>{0, 1}));

        // Replacing releases the old subscription first.
        held = event.Subscribe(handler(2));
        calls.clear();
        event.Raise(0);
        EXPECT_EQ(calls, (std::vector<int>{0, 2}));

        // Releasing twice does nothing more; a released holder has no event.
        held.Release();
        held.Release();
        EXPECT_FALSE(held.IsSubscribed());
        // Once released, Get() returns a subscription whose Source is null.
        EXPECT_EQ(held.Get().Source, nullptr);
        calls.clear();
        event.Raise(0);
        EXPECT_EQ(calls, (std::vector<int>{0}));

        held = event.Subscribe(handler(3));
        VScopedSubscription moved(std::move(held));
        EXPECT_FALSE(held.IsSubscribed());
        EXPECT_TRUE(moved.IsSubscribed());
    } // destroyed: 3 goes, 0 stays

    calls.clear();
    event.Raise(0);
    EXPECT_EQ(calls, (std::vector<int>{0}));
}

} // namespace

} // namespace Ostrolux
