/*
 * Checks VEventHandler. Subscribers get ids counted from zero for each event, and those ids are
 * not reused after Unsubscribe. Raise calls the handlers in subscription order, passing the
 * arguments by const reference. A throwing handler ends the loop, and its exception reaches
 * Raise's caller. Subscribing also works through the IEvent interface, whose subscription records
 * the source to unsubscribe through.
 */
#include "foundation/threads/Event.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace Ostrolux
{

TEST(VEventHandler, IdsCountPerEventAndAreNeverReused)
{
    VEventHandler<int> event;
    IEvent<int>& subscriberView = event;
    // Subscribing through the IEvent view returns a subscription whose Source points back at the
    // handler, so a subscriber can unsubscribe without knowing the concrete type.
    const VEventSubscription first = subscriberView.Subscribe([](const int&) {});
    const VEventSubscription second = subscriberView.Subscribe([](const int&) {});
    EXPECT_EQ(first.Id, 0);
    EXPECT_EQ(second.Id, 1);
    EXPECT_EQ(first.Source, &event);

    first.Source->Unsubscribe(first.Id);
    // The next id is 2, not the freed 0, so ids stay unique for the event's lifetime; a separate
    // event starts again at 0.
    EXPECT_EQ(subscriberView.Subscribe([](const int&) {}).Id, 2);

    VEventHandler<int> other;
    EXPECT_EQ(other.Subscribe([](const int&) {}).Id, 0);
}

TEST(VEventHandler, RaisesInSubscriptionOrderAndKeepsItAfterUnsubscribe)
{
    VEventHandler<std::wstring, int> event;
    std::vector<std::wstring> calls;
    const std::function<void(const std::wstring&, const int&)> byReference =
        [&](const std::wstring& text, const int& n) { calls.push_back(L"a" + text + std::to_wstring(n)); };
    // Handlers can be passed as a const std::function lvalue, as a lambda, or as a moved
    // std::function, and all three are called.
    event.Subscribe(byReference);
    const VEventSubscription middle = event.Subscribe([&](const std::wstring& text, const int& n)
                                                      { calls.push_back(L"b" + text + std::to_wstring(n)); });
    std::function<void(const std::wstring&, const int&)> byMove = [&](const std::wstring& text, const int& n)
    { calls.push_back(L"c" + text + std::to_wstring(n)); };
    event.Subscribe(std::move(byMove));

    event.Raise(L"x", 1);
    EXPECT_EQ(calls, (std::vector<std::wstring>{L"ax1", L"bx1", L"cx1"}));

    calls.clear();
    // Removal keeps the order of the remaining handlers.
    event.Unsubscribe(middle.Id);
    event.Unsubscribe(middle.Id); // already removed: nothing happens
    event.Unsubscribe(99);        // never issued: nothing happens
    event.Raise(L"y", 2);
    EXPECT_EQ(calls, (std::vector<std::wstring>{L"ay2", L"cy2"}));
}

TEST(VEventHandler, RaiseWithoutSubscribersDoesNothing)
{
    VEventHandler<> event;
    event.Raise();
    int calls = 0;
    const VEventSubscription subscription = event.Subscribe([&] { ++calls; });
    event.Unsubscribe(subscription.Id);
    event.Raise();
    EXPECT_EQ(calls, 0);
}

TEST(VEventHandler, AHandlerExceptionStopsTheLoopAndReachesTheRaiser)
{
    VEventHandler<int> event;
    std::vector<int> calls;
    event.Subscribe([&](const int& n) { calls.push_back(n); });
    event.Subscribe([](const int&) { throw std::runtime_error("handler failed"); });
    event.Subscribe([&](const int& n) { calls.push_back(-n); });
    EXPECT_THROW(event.Raise(3), std::runtime_error);
    // The third handler never ran, because the exception left the loop at the second.
    EXPECT_EQ(calls, (std::vector<int>{3}));
}

} // namespace Ostrolux
