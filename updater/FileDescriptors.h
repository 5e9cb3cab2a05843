#pragma once

// The updater's file and folder primitives on open descriptors, below its install's file operations
// (updater/InstallFiles.h) and its journal (updater/InstallJournal.h): descriptors closed with their
// scope, new names that nothing had before, renames that never replace, folders written out to the
// disk, the updater's own folders made and opened; and the texts that name what they work on. Names
// are the system's (UTF-8) bytes.

#include "foundation/hash/Sha256.h"

#include <functional>
#include <string>

// A file descriptor, closed with its scope.
struct VDescriptor
{
    int Handle;
    explicit VDescriptor(int handle) : Handle(handle) {}
    ~VDescriptor();
    VDescriptor(const VDescriptor&) = delete;
    VDescriptor& operator=(const VDescriptor&) = delete;
};

// Makes something of a new name "<prefix><name>.XXXXXX" (a name too long to make a temporary name from
// is replaced by a fixed one): create is called with candidate names, the X replaced by random letters
// and digits, until it returns anything but EEXIST. Returns 0 with the name in created, or the errno
// value (EINVAL for a name with a '/').
int CreateUniqueName(const std::string& name, const char* prefix, std::string& created,
                     const std::function<int(const std::string& candidate)>& create);
// Whether candidate is a name that CreateUniqueName can make of name and prefix.
bool IsUniqueName(const std::string& candidate, const std::string& name, const char* prefix);

// Renames from to to in the open folder without replacing what is at to (EEXIST; where the file
// system cannot tell, to is looked at first). Returns 0 or the errno value.
int RenameNoReplace(int folder, const std::string& from, const std::string& to);
// Writes the entries of the open folder (a descriptor of any kind, O_PATH included) out to the disk.
// Returns 0 or the errno value.
int SyncFolder(int folder);

// Makes the folder name in the open folder, readable by the owner alone, and writes the open folder's
// new entry out to the disk before anything can rely on the new folder; when that fails, the new
// folder goes again. Returns 0 or the errno value (EEXIST when the name is taken).
int MakeFolderAt(int folder, const std::string& name);

// The updater's own folders (its journals', its backups') are held to one rule: a folder of this
// user's own that no one else may write to (neither group nor others), reached without a link.
//
// Opens the folder name in the open folder for reading without following a link and holds it to the
// rule. Returns the descriptor, or -1 with errno set; when something of that name fails the rule,
// refusal says why ("it is a link", "it is not a folder", "it belongs to another user", "others may
// write to it"), else it is empty.
int OpenOwnFolder(int folder, const std::string& name, std::string& refusal);
// Why the entry that descriptor refers to fails the rule, as Platform::CheckOwnEntry found (error, not
// 0): "it belongs to another user, '<name>' (uid <uid>)" ("it belongs to another user (uid <uid>)"
// where the password database knows no name), "others may write to it", "it is not a folder", "it is
// not a regular file", or the system's text of the error.
std::string OwnEntryRefusal(int error, int descriptor);
// The same for the folder at the relative path below the open folder, one level at a time (the open
// folder itself for ""); with make, a missing level is made (MakeFolderAt).
int OpenOwnFolderBelow(int folder, const std::string& relative, bool make, std::string& refusal);

// The digest as lower-case hexadecimal text.
std::string DigestText(const Ostrolux::VSha256Digest& digest);

// "<what> '<path>': <system text> (<errno>)", the text of a failed file operation.
std::string FileErrorText(const std::string& what, const std::wstring& path, int error);
