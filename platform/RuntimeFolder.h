#pragma once

// The per-user runtime folder, where the programs keep their instance locks, message sockets and pipe
// socket: $XDG_RUNTIME_DIR when it is an absolute path to a folder (not a link to one) that this
// user owns and that gives no access to group or others, else a private folder under /tmp that this
// user owns. Both programs compute their paths here, so that
// they meet on the same files.
//
// The functions return 0 or an errno value, and never throw.

#include <string>
#include <string_view>
#include <sys/types.h>

namespace Platform
{

// The runtime folder. A $XDG_RUNTIME_DIR that is not set, relative, missing, no folder, a link,
// another user's or open to others is passed over for the fallback folder. Fails with the reason
// only when the fallback folder cannot be made private (see PreparePrivateFolder).
int GetRuntimeFolder(std::string& folder);

// The folder used when $XDG_RUNTIME_DIR is not set or not usable: "/tmp/quorvane-<effective user id>".
std::string FallbackRuntimeFolder();

// Creates the folder with mode 0700 when it is missing. An existing one must be a folder, not a
// symbolic link (ELOOP), owned by this process's effective user (EPERM); access that its mode gives
// to others is taken away. Returns 0 when the folder can be used.
int PreparePrivateFolder(const std::string& folder);

// Gives the libraries of the process (Qt) the same runtime folder: when $XDG_RUNTIME_DIR is not set,
// empty or relative, it is set to the fallback folder (made private first), so that Qt neither warns
// nor makes a folder of its own, and the programs this one starts meet on the same folder. A value
// that is an absolute path is left as it is. Call at the start of main(), before any thread runs.
int ExportRuntimeFolder();

// The rule that the runtime folder is held to, for any folder or file that no one but this user may
// have changed (the updater's install journals): opened without following a link, then checked.

// Opens the folder for reading without following a link in its last component. Returns the
// descriptor, or -1 with errno set: ELOOP for a symbolic link, ENOENT when there is nothing of that name.
int OpenFolderNoFollow(const std::string& folder);
// The same for a folder named relative to the open folder parent (AT_FDCWD for the working folder).
int OpenFolderNoFollowAt(int parent, const std::string& folder);
// What the descriptor (opened without following a link) refers to is a folder (ENOTDIR otherwise) or
// a regular file (EINVAL otherwise) as type says (S_IFDIR or S_IFREG), owned by this process's
// effective user (EPERM), and its mode gives group and others none of the permission bits in denied
// (EACCES): the runtime folder is denied 077, all access. Returns 0 or the errno value.
int CheckOwnEntry(int descriptor, mode_t type, mode_t denied);

// "<runtime folder>/<name>.lock", the file behind a named instance lock. The name is UTF-8 and must
// be a plain file name: not empty, without '/' and NUL (EINVAL otherwise).
int GetLockFilePath(std::string_view name, std::string& path);

} // namespace Platform
