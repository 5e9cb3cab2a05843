#pragma once

// What the programs write is their user's alone: files are made with mode 0600 and folders with 0700.
// A file or folder of theirs that an earlier version, another program or the user left open to group
// or others is narrowed to its owner when the program opens it, and the log says so. Every change is
// made by path without following a link, and only on a regular file or folder of this user's: a link,
// a FIFO, a device, a socket or another user's file is left as it is. No descriptor is opened on the
// file, so the POSIX locks that this process holds on it (the catalogue's) stay.

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace Ostrolux
{

// Gives the regular file or folder of this user's at path (UTF-8) the permission bits mode, when it
// has others; true when they were changed, with previous the bits it had.
bool ChangeOwnMode(const std::string& path, mode_t mode, mode_t& previous);

// Takes the access of group and others away from the regular file or folder of this user's at path
// (UTF-8) and, when it had some, writes a warning into the current log:
//     <what> <path> was open to other users (mode 0644); it is now its owner's alone (mode 0600).
// what names the file: "The log file". True when it was narrowed.
bool NarrowToOwner(const std::string& path, std::wstring_view what);
bool NarrowToOwner(const std::wstring& path, std::wstring_view what);
// The same, handing back the warning instead of logging it: for the log itself, which writes it into
// the file it is opening, whatever the current log is. Nothing when the file was not narrowed.
std::optional<std::wstring> NarrowToOwnerUnlogged(const std::string& path, std::wstring_view what);

// The warning above, for a file whose mode the caller changed from from to to.
std::wstring NarrowedToOwnerText(std::wstring_view what, const std::string& path, mode_t from, mode_t to);
void LogNarrowedToOwner(std::wstring_view what, const std::string& path, mode_t from, mode_t to);

} // namespace Ostrolux
