#pragma once

#include "foundation/threads/Event.h"

#include <utility>

namespace Ostrolux
{

// Owns one event subscription: releasing it, assigning another over it or destroying the holder
// unsubscribes it. A released holder has no event, so releasing twice does nothing. Release the
// holder before the event it points to is destroyed.
class VScopedSubscription
{
public:
    VScopedSubscription() = default;
    explicit VScopedSubscription(const VEventSubscription& subscription) : Held(subscription) {}
    ~VScopedSubscription() { Release(); }

    VScopedSubscription(const VScopedSubscription&) = delete;
    VScopedSubscription& operator=(const VScopedSubscription&) = delete;
    VScopedSubscription(VScopedSubscription&& other) noexcept : Held(std::exchange(other.Held, {})) {}
    VScopedSubscription& operator=(VScopedSubscription&& other) noexcept
    {
        if (this != &other)
        {
            Release();
            Held = std::exchange(other.Held, {});
        }
        return *this;
    }

    // Unsubscribes what the holder held, then holds the new subscription.
    VScopedSubscription& operator=(const VEventSubscription& subscription)
    {
        Release();
        Held = subscription;
        return *this;
    }

    void Release()
    {
        if (IEventSource* source = std::exchange(Held.Source, nullptr))
            source->Unsubscribe(Held.Id);
    }

    bool IsSubscribed() const { return Held.Source != nullptr; }
    const VEventSubscription& Get() const { return Held; }

private:
    VEventSubscription Held;
};

} // namespace Ostrolux
