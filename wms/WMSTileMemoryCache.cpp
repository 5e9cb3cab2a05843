/*
 * Keeps WMS tiles in a map from key to entry and trims it by age and by memory size. Any of the
 * environment's four functions the caller left empty is filled with the real one, so the trim and
 * the budget always have something to call. Add and Find stamp the entry with the clock and then
 * call Trim. On one call in three, Trim rebuilds the map from the entries that are young enough
 * and fit the budget, most recently used first.
 */
#include "wms/WMSTileMemoryCache.h"

#include "toolkit/drawing/GdiUtilities.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <random>
#include <vector>

namespace Ostrolux
{

namespace
{

// Shared by every cache on any thread, so the generator has its own mutex; the mask keeps the
// result non-negative for the trim's % 3 test.
int DefaultRandom()
{
    static std::mutex mutex;
    static std::minstd_rand generator(std::random_device{}());
    const std::lock_guard<std::mutex> guard(mutex);
    return static_cast<int>(generator() & 0x7FFFFFFF);
}

// Reports the size in device pixels, so a 1920 x 1080 screen at a pixel ratio of 1.5 gives 2880 x
// 1620. Without a QGuiApplication the size stays 0 x 0, and the budget falls to its 100 MiB floor.
void PrimaryScreenSize(int32_t& width, int32_t& height)
{
    width = 0;
    height = 0;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
        return;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
    {
        const QSize size = screen->size() * screen->devicePixelRatio();
        width = size.width();
        height = size.height();
    }
}

VWMSTileMemoryCache::VEnvironment Completed(VWMSTileMemoryCache::VEnvironment environment)
{
    // Clock already defaults to GetTickCount32 in VEnvironment, but a caller may still pass an
    // empty one.
    if (!environment.Clock)
        environment.Clock = GetTickCount32;
    if (!environment.Random)
        environment.Random = DefaultRandom;
    if (!environment.ScreenSize)
        environment.ScreenSize = PrimaryScreenSize;
    if (!environment.TotalMemory)
        environment.TotalMemory = GetTotalPhysicalMemory;
    return environment;
}

} // namespace

uint32_t GetTickCount32()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    // Truncating to 32 bits wraps about every 49.7 days, so users compare ticks by unsigned
    // difference.
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

int64_t VWMSTileMemoryCache::ComputeBudget(int32_t screenWidth, int32_t screenHeight, uint64_t totalMemory)
{
    // Example: 1920 x 1080 gives 7 x 4 = 28 tiles, and 28 x sqrt(28) = 148.2, truncated to 148
    // MiB. With 16 GiB of memory the tenth is about 1638 MiB, so the budget is 148 MiB. A side
    // under 256 pixels gives n = 0 and the 100 MiB floor.
    const double n = static_cast<double>(std::max(0, screenWidth / 256)) * std::max(0, screenHeight / 256);
    const int64_t byScreen = static_cast<int64_t>(std::max(n * std::sqrt(n), 100.0)) * MiB;
    const auto byMemory = static_cast<int64_t>(std::min<uint64_t>(totalMemory / 10, INT64_MAX));
    return std::max(std::min(byMemory, byScreen), 100 * MiB);
}

VWMSTileMemoryCache::VWMSTileMemoryCache() : VWMSTileMemoryCache(VEnvironment{}) {}

VWMSTileMemoryCache::VWMSTileMemoryCache(VEnvironment environment)
    : Environment(Completed(std::move(environment)))
{
}

VWMSTileMemoryCache::~VWMSTileMemoryCache()
{
    // Members are destroyed in reverse order, Lock before Entries, so the tiles are released here
    // while the lock still exists.
    const VScopedLock lock(Lock);
    Entries.clear();
}

int64_t VWMSTileMemoryCache::GetBudget() const
{
    int32_t width = 0;
    int32_t height = 0;
    Environment.ScreenSize(width, height);
    return ComputeBudget(width, height, Environment.TotalMemory());
}

void VWMSTileMemoryCache::Add(int32_t key, const VRefCountPtr<VWMSTile>& tile)
{
    const VScopedLock lock(Lock);
    // operator[] replaces an existing entry for the key, giving it the new tile and a fresh
    // timestamp.
    Entries[key] = VWMSTileCacheEntry{tile, Environment.Clock(), key};
    Trim();
}

VRefCountPtr<VWMSTile> VWMSTileMemoryCache::Find(int32_t key)
{
    const VScopedLock lock(Lock);
    const auto found = Entries.find(key);
    if (found == Entries.end())
        return VRefCountPtr<VWMSTile>();
    found->second.LastUsed = Environment.Clock();
    // Copied before Trim, so the caller keeps a reference even if the trim drops this entry.
    const VRefCountPtr<VWMSTile> tile = found->second.Tile;
    Trim();
    return tile;
}

void VWMSTileMemoryCache::Remove(const VRefCountPtr<VWMSTile>& tile)
{
    const VScopedLock lock(Lock);
    // A linear scan that compares pointers, not keys, so a tile stored under two keys loses only
    // its first entry.
    const auto found = std::find_if(Entries.begin(), Entries.end(),
                                    [&](const auto& entry) { return entry.second.Tile.Get() == tile.Get(); });
    if (found != Entries.end())
        Entries.erase(found);
}

void VWMSTileMemoryCache::Trim()
{
    // Skipping two calls in three spreads out the cost of sorting and rebuilding the whole map.
    if (Environment.Random() % 3 != 0)
        return;
    const VScopedLock lock(Lock);
    std::vector<VWMSTileCacheEntry> entries;
    entries.reserve(Entries.size());
    for (const auto& entry : Entries)
        entries.push_back(entry.second);
    const uint32_t now = Environment.Clock();
    // Most recently used first; unsigned differences survive the clock's wrap.
    std::stable_sort(
        entries.begin(), entries.end(),
        [&](const VWMSTileCacheEntry& a, const VWMSTileCacheEntry& b)
        { return static_cast<uint32_t>(now - a.LastUsed) < static_cast<uint32_t>(now - b.LastUsed); });
    // The list runs from youngest to oldest, so everything from the first entry older than ten
    // minutes on is dropped. Ages are unsigned: with now = 100 and LastUsed = 4294967200 the age
    // is 196 ms.
    const auto old = std::find_if(entries.begin(), entries.end(),
                                  [&](const VWMSTileCacheEntry& entry) {
                                      return static_cast<uint32_t>(now - entry.LastUsed) > MaxAgeMilliseconds;
                                  });
    entries.erase(old, entries.end());
    const int64_t budget = GetBudget();
    int64_t total = 0;
    // The total is kept as a running sum. The first entry that pushes it past the budget is
    // dropped, along with every older one after it, even smaller ones; entries without a tile add
    // nothing.
    const auto over = std::find_if(entries.begin(), entries.end(),
                                   [&](const VWMSTileCacheEntry& entry)
                                   {
                                       if (entry.Tile)
                                           total += entry.Tile->MemorySize();
                                       return total > budget;
                                   });
    entries.erase(over, entries.end());
    // The map is rebuilt from the survivors, keyed by the Key each entry carries.
    Entries.clear();
    for (VWMSTileCacheEntry& entry : entries)
        Entries.emplace(entry.Key, std::move(entry));
}

size_t VWMSTileMemoryCache::Count()
{
    const VScopedLock lock(Lock);
    return Entries.size();
}

} // namespace Ostrolux
