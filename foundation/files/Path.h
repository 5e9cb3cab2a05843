#pragma once

// Path names split into their parts. Paths are POSIX paths with '/' as the only separator; a UNC
// path is written "//server/share/rest". There are no drive letters, so the drive part of a path is
// always empty (the field stays so that the parts compose the same way for every kind of path).
//
// The path limits are the system's: PATH_MAX for a path and NAME_MAX for one name in it. Both count
// the bytes of the path's UTF-8 form, the form the system is given, while a wide string counts code
// points: a character takes one to four bytes, so a path of two-byte characters reaches the limit at
// about half as many characters. The splitter considers at most the part of a path that fits the
// path limit and keeps at most the part of a name or an extension that fits the name limit.

#include "foundation/text/Encoding.h"

#include <climits>
#include <cstddef>
#include <string>
#include <string_view>

namespace Ostrolux
{

// The system's path buffer: PATH_MAX bytes, so a path of at most 4,095 bytes plus its terminator.
// Every path-length limit of the path and file-system functions derives from it.
inline constexpr size_t MaxPathLength = PATH_MAX;
// The longest name of one file or folder in bytes: NAME_MAX.
inline constexpr size_t MaxNameLength = NAME_MAX;
static_assert(MaxPathLength == 4096 && MaxNameLength == 255, "the limits of Linux");

// The path fits the path limit: its UTF-8 form (Utf8Length) has at most MaxPathLength - 1 bytes.
inline bool FitsPathLimit(std::wstring_view path)
{
    // A character takes one byte at least and four at most: only a path between the two bounds is
    // measured.
    if (path.size() <= (MaxPathLength - 1) / 4)
        return true;
    return path.size() < MaxPathLength && Utf8Length(path) < MaxPathLength;
}

// The parts of a path as the run-time library's path splitter finds them: the folder runs up to and
// including the last '/'; the extension is the last component's text from its last '.' (a last
// component "." or ".." belongs to the folder); the name is what lies between.
struct VPathParts
{
    std::wstring Drive; // always empty: POSIX paths have no drive letters
    std::wstring Folder;
    std::wstring Name;
    std::wstring Extension;
};

VPathParts SplitPath(std::wstring_view path);

// The run-time library's path composer: the folder gets a '/' appended when it is not empty and does
// not end with one, the extension a '.' put in front when it is not empty and does not begin with one.
std::wstring MakePath(std::wstring_view drive, std::wstring_view folder, std::wstring_view name,
                      std::wstring_view extension);

// True for a path in the UNC form: it begins with "//".
bool IsUncForm(std::wstring_view path);
// The length of "//server/share" at the start of a UNC path (the whole path when it ends there); 0
// for any other path.
size_t UncRootLength(std::wstring_view path);

// One path split into its parts, for local paths ("/dir/file.ext") and UNC paths
// ("//server/share/dir/file.ext") alike. Every operation that sets Directory collapses each "/./" in
// it to a single "/".
class VPathName
{
public:
    VPathName() = default;
    // An empty path gives an empty object.
    explicit VPathName(const std::wstring& path);

    // Equal full paths. A UNC path's "//server/share" is compared ignoring case (network names are
    // case-insensitive); the rest of a path is compared exactly, as Linux file names are.
    bool operator==(const VPathName& other) const;
    bool operator!=(const VPathName& other) const { return !(*this == other); }

    void Clear();
    // Directory, Name and Extension are empty, and Server and Share (UNC) or Drive (other paths) too.
    bool IsEmpty() const;

    // Splits the path into the parts; an empty path changes nothing.
    void SetFullPath(const std::wstring& path);

    // Server + Share + Directory + Name + Extension for a UNC path, else Drive + Directory + Name +
    // Extension.
    std::wstring GetFullPath() const;
    // The containing folder: Server + Share + Directory (UNC) or Drive + Directory; it ends with '/'
    // whenever Directory is not empty.
    std::wstring GetFolderPath() const;
    // Name + Extension.
    std::wstring GetFileName() const;
    // Name up to its first '.', so "a.tar.gz" gives "a".
    std::wstring GetNameWithoutExtensions() const;

    // The format with its codes replaced: %% '%', %D Directory, %F Name + Extension, %a full path,
    // %c Server, %d Drive, %e Extension, %n Name, %p folder path, %s Share. Codes are case-sensitive;
    // '%' with any other character is dropped with it, and a '%' at the end is dropped.
    std::wstring Format(const std::wstring& format) const;

    // Each setter replaces the parts it names and leaves the others alone.
    void SetServer(const std::wstring& text);     // unchanged; makes the path a UNC path
    void SetShare(const std::wstring& text);      // unchanged; makes the path a UNC path
    void SetDrive(const std::wstring& text);      // the drive part of text; not a UNC path
    void SetDirectory(const std::wstring& text);  // '/' appended as needed; not a UNC path
    void SetFolderPath(const std::wstring& text); // drive and folder parts; not a UNC path
    void SetFileName(const std::wstring& text);   // name and extension parts of text
    void SetName(const std::wstring& text);       // the name part of text
    void SetExtension(const std::wstring& text);  // '.' put in front as needed

    std::wstring Server;    // UNC only: "//server"
    std::wstring Directory; // "/dir/" after the share (UNC) or from the start; empty without a folder
    std::wstring Drive;     // always empty on this platform
    std::wstring Extension; // ".ext", empty when there is none
    std::wstring Name;      // the file name without its extension
    std::wstring Share;     // UNC only: "/share"
    bool IsUnc = false;

private:
    void SetCollapsedDirectory(std::wstring folder);
};

} // namespace Ostrolux
