/*
 * Helpers shared by the readers; each is a thin wrapper over the file, log, rounding and text
 * utilities, and none keeps state between calls.
 */
#include "readers/ReaderSupport.h"

#include "foundation/files/File.h"
#include "foundation/files/FileSystem.h"
#include "foundation/math/Numeric.h"
#include "foundation/system/Log.h"
#include "foundation/text/NumberText.h"
#include "foundation/text/Strings.h"
#include "readers/EchoDataFile.h"

#include <cerrno>

namespace Ostrolux
{

bool HasFileExtension(const std::wstring& path, std::wstring_view extension)
{
    return EqualsIgnoreCase(GetFileExtension(path), extension);
}

bool EndsWithinFile(VBlockFile& file, int64_t end)
{
    // The || short-circuits, so GetSize is asked only when the cached size falls short of end; a
    // file that grew past end during the scan still passes.
    return end <= file.GetCachedSize() || end <= file.GetSize();
}

VCalValue RoundedCalValue(int32_t calSettingId, double value, int32_t freqDataType)
{
    // The value is built unrounded first because GetCalSettingDecimals needs the setting id that
    // the value itself carries.
    VCalValue calValue(calSettingId, true, value, freqDataType, -1);
    calValue.Value = RoundToDecimals(value, GetCalSettingDecimals(calValue));
    return calValue;
}

void LogUnableToOpenFile(const std::wstring& path, int errorCode)
{
    // Nothing is written when no log is installed, and the caller is not told either way.
    if (VLog* log = CurrentLog)
        log->Write(LogLevel::Error, L"Unable to open input file: " + path + L", GetLastError(): " +
                                        FormatDouble(errorCode, 15, 15, 1));
}

bool OpenOrLogUnableToOpen(VEchoDataFile& reader)
{
    if (reader.EnsureFileOpen())
        return true;
    // errno is passed as an argument, so it is read before the logging call itself runs.
    LogUnableToOpenFile(reader.GetFilePath(), errno);
    return false;
}

std::wstring ReadAbortedMessage(const std::wstring& path)
{
    return L"Error: Read operation aborted as data file " + path + L" is no longer available.";
}

} // namespace Ostrolux
