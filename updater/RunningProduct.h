#pragma once

// Whether a product runs: each marks a running instance with its named instance lock
// (platform/InstanceMutex.h), "Ostrolux (running)" for Ostrolux and "Tessivar Quorvane (running)"
// for Quorvane. The probe tries to take the lock and keeps what it took until ReleaseProductMutex,
// which callers call right after the probe. UI thread only.

#include <string>

enum VProductRunning : int
{
    ProductNotRunning = 0,
    ProductRunning = 1,
    // The lock could not be probed (or the product has no lock); the install goes on as if the
    // product were not running.
    ProductProbeFailed = 2,
};

// Probes the lock of the product ("Ostrolux" or "Quorvane"); another product name gives
// ProductProbeFailed.
int IsProductRunning(const std::wstring& product);
// Releases what the last probe of the product took; nothing when there was none. The lock of a
// running product is not touched, and the lock file stays.
void ReleaseProductMutex(const std::wstring& product);
