#pragma once

// The tile engine's memory cache: tiles by key between repaints. Adding a tile and finding one run the
// trim one time in three: entries unused for more than ten minutes go, then the least recently used
// ones beyond the memory budget. Every operation takes the cache's lock.

#include "foundation/threads/Lock.h"
#include "toolkit/application/RefCounted.h"
#include "wms/WMSTile.h"

#include <cstdint>
#include <functional>
#include <map>

namespace Ostrolux
{

// Milliseconds of a steady clock, wrapping at 2^32.
uint32_t GetTickCount32();

struct VWMSTileCacheEntry
{
    VRefCountPtr<VWMSTile> Tile;
    // GetTickCount32 of the last Add or hit.
    uint32_t LastUsed = 0;
    int32_t Key = 0;
};

class VWMSTileMemoryCache
{
public:
    // An entry older than this goes at the next trim.
    static constexpr uint32_t MaxAgeMilliseconds = 600000;
    static constexpr int64_t MiB = 1048576;

    // What the trim depends on; tests replace them.
    struct VEnvironment
    {
        std::function<uint32_t()> Clock = GetTickCount32;
        // A trim runs when Random() % 3 == 0.
        std::function<int()> Random;
        // The primary screen's size in pixels, (0, 0) without a screen.
        std::function<void(int32_t& width, int32_t& height)> ScreenSize;
        std::function<uint64_t()> TotalMemory;
    };

    // The memory budget: n = (width div 256) x (height div 256) tiles fill the screen; n^1.5 MiB, at least
    // 100 MiB, capped at a tenth of the memory, and never below 100 MiB.
    static int64_t ComputeBudget(int32_t screenWidth, int32_t screenHeight, uint64_t totalMemory);

    VWMSTileMemoryCache();
    explicit VWMSTileMemoryCache(VEnvironment environment);
    ~VWMSTileMemoryCache();
    VWMSTileMemoryCache(const VWMSTileMemoryCache&) = delete;
    VWMSTileMemoryCache& operator=(const VWMSTileMemoryCache&) = delete;

    // Stores or replaces the key's entry as used now, then maybe trims.
    void Add(int32_t key, const VRefCountPtr<VWMSTile>& tile);
    // The key's tile, marked as used now (then maybe a trim, which may drop it from the cache but still
    // returns it); null on a miss, which changes nothing.
    VRefCountPtr<VWMSTile> Find(int32_t key);
    // Drops the entry that holds this very tile (the first in key order); nothing when none does.
    void Remove(const VRefCountPtr<VWMSTile>& tile);
    // The trim rule, when the draw lets it run.
    void Trim();

    size_t Count();
    // The budget for this machine.
    int64_t GetBudget() const;

private:
    VEnvironment Environment;
    std::map<int32_t, VWMSTileCacheEntry> Entries;
    VLockable Lock;
};

} // namespace Ostrolux
