/*
 * Builds paths longer than one system call can name, and creates them one component at a time.
 * RelativePathOfLength splits a byte count into folder names of at most 200 bytes and a last name.
 * NamesOf splits such a path at '/'. VFolderHandle walks down it with mkdirat and openat, keeping
 * only the current folder open, so no call ever receives more than one name.
 */
#include "tests/support/LongPaths.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Ostrolux::Test
{

namespace
{

// A name of exactly length bytes: unit as often as it fits before suffix, 'n's, then suffix.
std::string NameOfLength(size_t length, std::string_view unit, std::string_view suffix)
{
    if (length < suffix.size())
        throw std::invalid_argument("no room for the suffix");
    std::string name;
    // Unit is appended only while it and the suffix still fit, so unit is never cut, and an empty
    // unit adds nothing. For length 7, unit "ab" and suffix ".x", a third "ab" would make 8, so
    // the name is "ababn.x".
    while (!unit.empty() && name.size() + unit.size() + suffix.size() <= length)
        name += unit;
    name.append(length - suffix.size() - name.size(), 'n');
    name += suffix;
    return name;
}

std::vector<std::string> NamesOf(const std::string& relative)
{
    std::vector<std::string> names;
    size_t start = 0;
    // Empty pieces from leading, doubled or trailing slashes are dropped. The "<=" lets the piece
    // after the last '/' be taken.
    while (start <= relative.size())
    {
        const size_t end = std::min(relative.find('/', start), relative.size());
        if (end > start)
            names.push_back(relative.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

class VFolderHandle
{
public:
    explicit VFolderHandle(int handle) : Handle(handle)
    {
        if (Handle < 0)
            throw std::runtime_error("cannot open a folder of a long path");
    }
    ~VFolderHandle() { close(Handle); }
    VFolderHandle(const VFolderHandle&) = delete;
    VFolderHandle& operator=(const VFolderHandle&) = delete;

    // Moves one folder down, creating it when it is missing.
    void Enter(const std::string& name)
    {
        // EEXIST is accepted, so a folder that is already there is simply opened.
        if (mkdirat(Handle, name.c_str(), 0700) != 0 && errno != EEXIST)
            throw std::runtime_error("cannot make the folder " + name);
        const int inner = openat(Handle, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (inner < 0)
            throw std::runtime_error("cannot open the folder " + name);
        // The outer handle is closed only after the inner one has opened, so when a step throws,
        // the destructor still closes a valid handle.
        close(Handle);
        Handle = inner;
    }

    int Handle;
};

} // namespace

std::string RelativePathOfLength(size_t bytes, std::string_view unit, std::string_view suffix)
{
    std::string relative;
    size_t remaining = bytes;
    while (remaining > 100)
    {
        // A folder, leaving at least 50 bytes for the name after its '/'.
        const size_t length = std::min<size_t>(200, remaining - 51);
        relative += NameOfLength(length, unit, "") + "/";
        remaining -= length + 1;
    }
    return relative + NameOfLength(remaining, unit, suffix);
}

void MakeFoldersBelow(const std::string& root, const std::string& relative)
{
    VFolderHandle folder(open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (const std::string& name : NamesOf(relative))
        folder.Enter(name);
}

void WriteFileBelow(const std::string& root, const std::string& relative, std::string_view bytes)
{
    std::vector<std::string> names = NamesOf(relative);
    if (names.empty())
        throw std::invalid_argument("no file name");
    VFolderHandle folder(open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (size_t i = 0; i + 1 < names.size(); ++i)
        folder.Enter(names[i]);
    // The file is created or truncated relative to the deepest folder, so the full path is never
    // passed to a call.
    const int file =
        openat(folder.Handle, names.back().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (file < 0)
        throw std::runtime_error("cannot create the file " + names.back());
    // There is one write; a short count is reported as a failure, not retried.
    const bool written = write(file, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    close(file);
    if (!written)
        throw std::runtime_error("cannot write the file " + names.back());
}

} // namespace Ostrolux::Test
