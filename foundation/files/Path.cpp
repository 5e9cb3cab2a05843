/*
 * Splits POSIX and UNC path text into folder, name and extension, and keeps those parts in
 * VPathName, which composes them back into full or folder paths. SplitPath first cuts the text to
 * what fits the path limit in UTF-8 bytes, and cuts a name or an extension to the name limit.
 * SetFullPath then takes a UNC folder apart into "//server", "/share" and the directory. Every
 * setter that touches Directory goes through SetCollapsedDirectory. Setting the server or share
 * makes the object a UNC path, and setting the drive or folder makes it a local one again.
 */
#include "foundation/files/Path.h"

#include "foundation/text/Strings.h"

namespace Ostrolux
{

namespace
{

// The longest start of the text whose UTF-8 form has at most maxBytes bytes.
std::wstring_view Limited(std::wstring_view text, size_t maxBytes)
{
    // A character takes four bytes at most: a text this short fits without being measured.
    if (text.size() <= maxBytes / 4)
        return text;
    return text.substr(0, Utf8FittingLength(text, maxBytes));
}

} // namespace

bool IsUncForm(std::wstring_view path)
{
    return path.size() >= 2 && path[0] == L'/' && path[1] == L'/';
}

size_t UncRootLength(std::wstring_view path)
{
    if (!IsUncForm(path))
        return 0;
    // For "//srv/docs/a" the server ends at 5 and the share at 10, so the root "//srv/docs" is 10
    // long.
    const size_t serverEnd = path.find(L'/', 2);
    if (serverEnd == std::wstring_view::npos)
        return path.size();
    const size_t shareEnd = path.find(L'/', serverEnd + 1);
    return shareEnd == std::wstring_view::npos ? path.size() : shareEnd;
}

VPathParts SplitPath(std::wstring_view path)
{
    // MaxPathLength - 1 is 4,095 bytes, which leaves room for the terminator.
    path = Limited(path, MaxPathLength - 1);
    const size_t slash = path.rfind(L'/');
    size_t nameStart = slash == std::wstring_view::npos ? 0 : slash + 1;
    std::wstring_view last = path.substr(nameStart);
    // "/a/.." keeps ".." in the folder "/a/.." and gives an empty name and extension.
    if (last == L"." || last == L"..")
    {
        nameStart = path.size();
        last = {};
    }
    VPathParts parts;
    // The folder is as long as the path allows; a name and an extension as long as a name may be.
    parts.Folder = path.substr(0, nameStart);
    // Only the last dot counts, so "a.tar.gz" gives the name "a.tar" and the extension ".gz".
    // Without a dot, substr(0, npos) makes the whole component the name.
    const size_t dot = last.rfind(L'.');
    parts.Name = Limited(last.substr(0, dot), MaxNameLength);
    if (dot != std::wstring_view::npos)
        parts.Extension = Limited(last.substr(dot), MaxNameLength);
    return parts;
}

std::wstring MakePath(std::wstring_view drive, std::wstring_view folder, std::wstring_view name,
                      std::wstring_view extension)
{
    // Folder "/x", name "f" and extension "txt" give "/x/f.txt".
    std::wstring path(drive);
    if (!folder.empty())
    {
        path += folder;
        if (folder.back() != L'/')
            path += L'/';
    }
    path += name;
    if (!extension.empty())
    {
        if (extension.front() != L'.')
            path += L'.';
        path += extension;
    }
    return path;
}

VPathName::VPathName(const std::wstring& path)
{
    SetFullPath(path);
}

bool VPathName::operator==(const VPathName& other) const
{
    const std::wstring a = GetFullPath();
    const std::wstring b = other.GetFullPath();
    const size_t root = UncRootLength(a);
    // A local path has root 0, so a local path never equals a UNC path, and two local paths are
    // compared exactly in full.
    if (root != UncRootLength(b))
        return false;
    const std::wstring_view va(a), vb(b);
    // "//SRV/Docs/a" equals "//srv/docs/a", but "//srv/docs/A" does not.
    return IsEqualNoCase(va.substr(0, root), vb.substr(0, root)) && va.substr(root) == vb.substr(root);
}

void VPathName::Clear()
{
    *this = VPathName();
}

bool VPathName::IsEmpty() const
{
    if (!Directory.empty() || !Name.empty() || !Extension.empty())
        return false;
    return IsUnc ? Server.empty() && Share.empty() : Drive.empty();
}

void VPathName::SetFullPath(const std::wstring& path)
{
    // The early return means an empty path leaves every part as it was, so this cannot be used to
    // clear the object.
    if (path.empty())
        return;
    VPathParts parts = SplitPath(path);
    Drive = std::move(parts.Drive);
    Name = std::move(parts.Name);
    Extension = std::move(parts.Extension);
    const std::wstring& folder = parts.Folder;
    if (IsUncForm(folder))
    {
        IsUnc = true;
        const size_t serverEnd = folder.find(L'/', 2);
        // The folder "//srv/docs/dir/" gives the server "//srv", the share "/docs" and the
        // directory "/dir/".
        Server =
            L"//" + folder.substr(2, serverEnd == std::wstring::npos ? std::wstring::npos : serverEnd - 2);
        // Clearing here keeps a share or directory from the previous path from surviving when the
        // folder names only a server.
        Share.clear();
        Directory.clear();
        if (serverEnd == std::wstring::npos)
            return;
        const size_t shareEnd = folder.find(L'/', serverEnd + 1);
        Share =
            L"/" + folder.substr(serverEnd + 1, shareEnd == std::wstring::npos ? std::wstring::npos
                                                                               : shareEnd - serverEnd - 1);
        if (shareEnd != std::wstring::npos)
            SetCollapsedDirectory(folder.substr(shareEnd));
        return;
    }
    // A local path replaces a UNC path entirely: its old server and share must not compose with it.
    IsUnc = false;
    SetCollapsedDirectory(folder);
}

std::wstring VPathName::GetFullPath() const
{
    return GetFolderPath() + Name + Extension;
}

std::wstring VPathName::GetFolderPath() const
{
    return IsUnc ? Server + Share + Directory : Drive + Directory;
}

std::wstring VPathName::GetFileName() const
{
    return Name + Extension;
}

std::wstring VPathName::GetNameWithoutExtensions() const
{
    // Without a '.', find returns npos and the whole name is kept.
    return Name.substr(0, Name.find(L'.'));
}

std::wstring VPathName::Format(const std::wstring& format) const
{
    std::wstring result;
    for (size_t i = 0; i < format.size(); ++i)
    {
        if (format[i] != L'%')
        {
            result += format[i];
            continue;
        }
        // A '%' at the end moves i to the size, and the loop stops without adding anything for it.
        if (++i == format.size())
            break;
        switch (format[i])
        {
        case L'%':
            result += L'%';
            break;
        case L'D':
            result += Directory;
            break;
        case L'F':
            result += GetFileName();
            break;
        case L'a':
            result += GetFullPath();
            break;
        case L'c':
            result += Server;
            break;
        case L'd':
            result += Drive;
            break;
        case L'e':
            result += Extension;
            break;
        case L'n':
            result += Name;
            break;
        case L'p':
            result += GetFolderPath();
            break;
        case L's':
            result += Share;
            break;
        default:
            break;
        }
    }
    return result;
}

void VPathName::SetServer(const std::wstring& text)
{
    // The text is stored as given, so the caller supplies the leading "//".
    Server = text;
    IsUnc = true;
}

void VPathName::SetShare(const std::wstring& text)
{
    Share = text;
    IsUnc = true;
}

void VPathName::SetDrive(const std::wstring& text)
{
    // SplitPath never fills Drive, so this always stores an empty drive.
    Drive = SplitPath(text).Drive;
    IsUnc = false;
}

namespace
{

std::wstring WithTrailingSeparator(const std::wstring& text)
{
    // Without the trailing '/', SplitPath would take the last component as a file name: "/a/b"
    // would give the folder "/a/" and lose "b".
    return text.empty() || text.back() == L'/' ? text : text + L"/";
}

} // namespace

void VPathName::SetDirectory(const std::wstring& text)
{
    SetCollapsedDirectory(SplitPath(WithTrailingSeparator(text)).Folder);
    // Server and Share are kept but stop counting in the composed path.
    IsUnc = false;
}

void VPathName::SetFolderPath(const std::wstring& text)
{
    VPathParts parts = SplitPath(WithTrailingSeparator(text));
    Drive = std::move(parts.Drive);
    SetCollapsedDirectory(std::move(parts.Folder));
    IsUnc = false;
}

void VPathName::SetFileName(const std::wstring& text)
{
    VPathParts parts = SplitPath(text);
    Name = std::move(parts.Name);
    Extension = std::move(parts.Extension);
}

void VPathName::SetName(const std::wstring& text)
{
    Name = SplitPath(text).Name;
}

void VPathName::SetExtension(const std::wstring& text)
{
    // "txt" becomes ".txt". "tar.gz" becomes ".tar.gz", and the last-dot split then keeps only
    // ".gz".
    Extension = SplitPath(text.empty() || text.front() == L'.' ? text : L"." + text).Extension;
}

void VPathName::SetCollapsedDirectory(std::wstring folder)
{
    // "/a/./b/" becomes "/a/b/". A "./" at the start has no '/' before it and is not matched.
    ReplaceAllInPlace(folder, L"/./", L"/");
    Directory = std::move(folder);
}

} // namespace Ostrolux
