#pragma once

// Whole files read and replaced at once. A replacement is written to a new temporary file beside the
// target and renamed over it, so readers see the old content or the new one, never a part, and a
// failed write leaves the old file as it was.

#include <cstddef>
#include <string>
#include <string_view>

namespace Ostrolux
{

// The file's bytes; false when it cannot be opened or read, is not a regular file, or is larger than
// maxSize bytes.
bool ReadFileContent(const std::wstring& path, size_t maxSize, std::string& bytes);

// Writes the bytes to a new file (mode 0600) in the target's folder and renames it to the target;
// false, with the temporary file removed and the target untouched, when any step fails.
bool ReplaceFileContent(const std::wstring& path, std::string_view bytes);

} // namespace Ostrolux
