#pragma once

#include <string>

namespace Ostrolux::Test
{

// Folder that holds the real instrument recordings (shared/samples beside the checkout),
// or an empty string when it is absent; tests that need a recording skip without it.
std::string SamplesFolder();

// Path of one recording, or an empty string when it is absent.
std::string SamplePath(const std::string& fileName);

} // namespace Ostrolux::Test
