#pragma once

// Intrusive reference counting for objects that several threads share and hand between
// containers: the object carries its own count (VRefCounted) and holders (VRefCountPtr) add and drop
// references; the last holder to let go deletes the object through its virtual destructor.
//
// The count changes only atomically, so holders on different threads may share one object. One
// holder is not thread-safe: its owner keeps two threads from assigning or destroying it at once.
//
//     VRefCountPtr<VTile> tile(new VTile(request)); // count 1
//     VRefCountPtr<VTile> copy = tile;               // count 2
//     tile.Reset(nullptr);                           // count 1; copy keeps it alive

#include <atomic>
#include <cstdint>
#include <type_traits>

namespace Ostrolux
{

class VRefCounted
{
public:
    VRefCounted() = default;
    // A copy is a new object: it starts without references, whatever the count of the original.
    VRefCounted(const VRefCounted&) {}
    // Assigning the content of another object leaves this object's references alone.
    VRefCounted& operator=(const VRefCounted&) { return *this; }
    virtual ~VRefCounted() = default;

    void AddRef();
    // Drops one reference; true when it was the last one and the object has been deleted.
    bool Release();

    // The references held now.
    int32_t RefCount() const { return Count.load(); }

private:
    std::atomic<int32_t> Count{0};
};

// A holder of one reference to a VRefCounted object, or of nothing.
class VRefCountPtrBase
{
public:
    VRefCountPtrBase() = default;
    VRefCountPtrBase(const VRefCountPtrBase& other);
    virtual ~VRefCountPtrBase();

    VRefCountPtrBase& operator=(const VRefCountPtrBase& other);
    // Holds the object (which may be null) with a reference of its own, then lets go of the one held
    // before; holding the object already held changes nothing.
    VRefCountPtrBase& Reset(VRefCounted* object);

    // Adds one reference to the held object, when there is one.
    void AddRef();

protected:
    VRefCounted* Object = nullptr;
};

// The typed holder.
// T may be incomplete where a holder is declared (a tile holding its neighbour).
template <typename T> class VRefCountPtr : public VRefCountPtrBase
{
public:
    VRefCountPtr() = default;
    // Holds the object with a reference of its own (a new object then has count 1).
    explicit VRefCountPtr(T* object) { Reset(object); }
    VRefCountPtr(const VRefCountPtr& other) = default;
    VRefCountPtr& operator=(const VRefCountPtr& other)
    {
        VRefCountPtrBase::operator=(other);
        return *this;
    }
    ~VRefCountPtr() override = default;

    VRefCountPtr& Reset(T* object)
    {
        static_assert(std::is_base_of_v<VRefCounted, T>, "VRefCountPtr holds VRefCounted objects.");
        VRefCountPtrBase::Reset(object);
        return *this;
    }

    T* Get() const { return static_cast<T*>(Object); }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Object != nullptr; }
};

} // namespace Ostrolux
