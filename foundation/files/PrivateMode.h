#pragma once

// What the programs write is their user's alone: files are made with mode 0600 and folders with 0700.
// A file or folder of theirs that an earlier version, another program or the user left open to group
// or others is narrowed to its owner when the program opens it, and the log says so. Every change is
// made to the entry at the path itself, not following a link, and only to a regular file or folder of
// this user's: a link, a FIFO, a device, a socket or another user's file is left as it is. The entry is
// checked and changed through one O_PATH descriptor, so the change goes to the file that was checked
// even when another is renamed over the path in between (in a folder that another user can write).
// Such a descriptor opens nothing (a FIFO does not block) and its close drops none of the POSIX locks
// that this process holds on the file (the catalogue's), as an ordinary descriptor's would. The change
// goes through the descriptor's link in /proc: where /proc is missing, nothing is changed.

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

namespace Detail
{
// Tests set this to act between the check of an entry and the change of its mode; called with the
// path given. Null in the programs.
extern void (*AfterOwnModeCheck)(const std::string& path);
} // namespace Detail

} // namespace Ostrolux
