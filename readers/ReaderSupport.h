#pragma once

// What the readers share: the extension test of a file name, fixed-width fields taken from a record
// buffer, the test that a record lies within the file, calibration values rounded as they are stored, and the
// two log lines of a reader that cannot open its file or whose file stops yielding bytes.

#include "catalogue/Records.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

namespace Ostrolux
{

class VBlockFile;
class VEchoDataFile;

static_assert(std::endian::native == std::endian::little, "little-endian records are decoded in place");

// The little-endian value of the type's width at a byte offset of a record buffer. The caller makes
// sure that offset + sizeof(T) lies within the buffer.
template <typename T>
requires std::is_arithmetic_v<T> T LoadField(const void* bytes, size_t offset)
{
    T value;
    std::memcpy(&value, static_cast<const unsigned char*>(bytes) + offset, sizeof value);
    return value;
}

// The path's extension (without the dot) is this one, in any case.
bool HasFileExtension(const std::wstring& path, std::wstring_view extension);

// The file holds at least end bytes. The cached size is trusted when it suffices; otherwise the
// size is asked again, since the file may have grown while it was read.
bool EndsWithinFile(VBlockFile& file, int64_t end);

// A calibration value found in a file (HasValue true, no group), rounded to its setting's decimals
// as every reader stores it.
VCalValue RoundedCalValue(int32_t calSettingId, double value, int32_t freqDataType);

// Logs at level ERROR "Unable to open input file: <path>, GetLastError(): <code>" (when the log
// exists); errorCode is the errno of the failed open.
void LogUnableToOpenFile(const std::wstring& path, int errorCode);

// The reader's EnsureFileOpen; when the file cannot be opened, LogUnableToOpenFile follows with the
// errno of the failed open.
bool OpenOrLogUnableToOpen(VEchoDataFile& reader);

// "Error: Read operation aborted as data file <path> is no longer available."
std::wstring ReadAbortedMessage(const std::wstring& path);

} // namespace Ostrolux
