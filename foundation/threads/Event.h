#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace Ostrolux
{

// What every event can do without knowing its argument types: drop one subscription.
class IEventSource
{
public:
    virtual ~IEventSource() = default;
    virtual void Unsubscribe(int64_t id) = 0;
};

// One subscription: the event it belongs to (not owned) and its id within that event.
struct VEventSubscription
{
    IEventSource* Source = nullptr;
    int64_t Id = 0;
};

// The subscriber's view of a typed event.
template <typename... T> class IEvent : public IEventSource
{
public:
    using Handler = std::function<void(const T&...)>;

    virtual VEventSubscription Subscribe(const Handler& handler) = 0;
    virtual VEventSubscription Subscribe(Handler&& handler) = 0;
};

// The owner's side of an event. Events belong to one thread and take no lock; the handler list
// must not change while Raise runs (a handler neither subscribes to nor unsubscribes from the
// event that is calling it).
template <typename... T> class VEventHandler : public IEvent<T...>
{
public:
    using Handler = typename IEvent<T...>::Handler;

    VEventSubscription Subscribe(const Handler& handler) override { return Add(Handler(handler)); }
    VEventSubscription Subscribe(Handler&& handler) override { return Add(std::move(handler)); }

    // Removes the subscription with this id; an id that is not subscribed is ignored.
    void Unsubscribe(int64_t id) override
    {
        for (auto it = Handlers.begin(); it != Handlers.end(); ++it)
        {
            if (it->Id == id)
            {
                Handlers.erase(it);
                return;
            }
        }
    }

    // Calls every handler, first subscribed first, on the calling thread. An exception from a
    // handler stops the loop and reaches the caller.
    void Raise(const T&... values)
    {
        for (const Entry& entry : Handlers)
            entry.Callback(values...);
    }

private:
    struct Entry
    {
        int64_t Id;
        Handler Callback;
    };

    VEventSubscription Add(Handler&& handler)
    {
        const int64_t id = NextId++;
        Handlers.push_back(Entry{id, std::move(handler)});
        return VEventSubscription{this, id};
    }

    int64_t NextId = 0;
    std::vector<Entry> Handlers;
};

} // namespace Ostrolux
