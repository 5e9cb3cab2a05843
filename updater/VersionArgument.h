#pragma once

// The version argument that a product passes to the updater: "QvVersion:" or "OXVersion:" followed by
// its installed version ("OXVersion:9.1.2.3"), which names the product that started the updater.

#include <string>

// "Quorvane" for a version argument that contains "QvVersion:", else "Ostrolux" for one that contains
// "OXVersion:", else empty.
std::wstring ProductNameFromVersionArgument(const std::wstring& versionArgument);
