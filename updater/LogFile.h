#pragma once

// The updater's log, "kestrune-log.txt" beside its program: what the install process did, kept for
// examining a failed update. UTF-16 little-endian; a file that WriteLog creates starts with the mark
// FF FE. Each entry is "\r\n", the local date and time in the user's format, ": ", the message and
// "\r\n". The file only grows. Every entry opens, appends to and closes the file, so other
// instances may read or append meanwhile.

#include <string>

inline constexpr wchar_t LogFileName[] = L"kestrune-log.txt";

// The log's path: the program folder (GetProgramFolder) + "/kestrune-log.txt".
std::wstring GetLogFilePath();

// Appends one entry. Never throws: a log that cannot be written costs the entry and nothing else.
void WriteLog(const std::wstring& message);

// Logs "Deleting '<fileName>'", then deletes the file; true when it was deleted. A read-only file is
// deleted like any other (the folder's rights decide); folders are not deleted.
bool DeleteFileLogged(const std::wstring& fileName);

// The date and time of an entry: the short date, and unless the time is exactly midnight a blank and
// the time, both in the user's format.
std::wstring FormatLogTime();
