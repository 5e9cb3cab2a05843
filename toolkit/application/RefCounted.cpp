#include "toolkit/application/RefCounted.h"

namespace Ostrolux
{

void VRefCounted::AddRef()
{
    Count.fetch_add(1, std::memory_order_relaxed);
}

bool VRefCounted::Release()
{
    // The last holder must see every write that other holders made before they let go.
    if (Count.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return false;
    delete this;
    return true;
}

VRefCountPtrBase::VRefCountPtrBase(const VRefCountPtrBase& other) : Object(other.Object)
{
    AddRef();
}

VRefCountPtrBase::~VRefCountPtrBase()
{
    if (Object != nullptr)
        Object->Release();
}

VRefCountPtrBase& VRefCountPtrBase::operator=(const VRefCountPtrBase& other)
{
    return Reset(other.Object);
}

VRefCountPtrBase& VRefCountPtrBase::Reset(VRefCounted* object)
{
    if (object == Object)
        return *this;
    VRefCounted* previous = Object;
    Object = object;
    // The new object gains its reference before the old one loses its own: the old object may be
    // all that keeps the new one alive.
    if (Object != nullptr)
        Object->AddRef();
    if (previous != nullptr)
        previous->Release();
    return *this;
}

void VRefCountPtrBase::AddRef()
{
    if (Object != nullptr)
        Object->AddRef();
}

} // namespace Ostrolux
