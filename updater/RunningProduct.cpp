/*
 * Keeps one static lock entry per known product, so the mutex a probe opens lives in that entry
 * until ReleaseProductMutex or the next probe. Each probe first drops the previous mutex, then
 * opens a fresh one and maps its State to the three VProductRunning results.
 */
#include "updater/RunningProduct.h"

#include "platform/InstanceMutex.h"

#include <memory>

namespace
{

struct VProductLock
{
    const wchar_t* Product;
    const char* LockName;
    std::unique_ptr<Platform::VInstanceMutex> Probe;
};

VProductLock* FindProduct(const std::wstring& product)
{
    // A function-local static: the entries and their Probe outlive each call; a name matching
    // neither entry gives null.
    static VProductLock locks[] = {
        {L"Ostrolux", Platform::OstroluxRunningName, nullptr},
        {L"Quorvane", Platform::QuorvaneRunningName, nullptr},
    };
    for (VProductLock& lock : locks)
        if (product == lock.Product)
            return &lock;
    return nullptr;
}

} // namespace

int IsProductRunning(const std::wstring& product)
{
    VProductLock* lock = FindProduct(product);
    if (lock == nullptr)
        return ProductProbeFailed;
    lock->Probe.reset(); // a probe not yet released would find its own lock taken
    lock->Probe = std::make_unique<Platform::VInstanceMutex>(lock->LockName);
    switch (lock->Probe->State)
    {
    case Platform::VInstanceMutex::Created:
        return ProductNotRunning;
    case Platform::VInstanceMutex::AlreadyExists:
        return ProductRunning;
    default:
        return ProductProbeFailed;
    }
}

void ReleaseProductMutex(const std::wstring& product)
{
    if (VProductLock* lock = FindProduct(product))
        lock->Probe.reset();
}
