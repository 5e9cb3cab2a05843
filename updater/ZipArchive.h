#pragma once

// A ZIP update package, read with libzip: its entries with their names, sizes and kinds, a check
// that every entry stays inside the folder it is extracted into, and the extraction of one entry
// in pieces. Read-only; UI thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct zip;

struct VZipEntry
{
    uint64_t Index = 0;
    // The stored name with '\' read as '/' (archives written on Windows may use either).
    std::wstring Name;
    // The size after extraction, as the archive states it.
    uint64_t Size = 0;
    // A folder entry (its name ends with '/').
    bool IsFolder = false;
    // A symbolic link, or another kind of file that is not a regular file or a folder.
    bool IsSpecial = false;
    // Stored with an execute bit, or named "*.exe".
    bool IsExecutable = false;
};

class VZipArchive
{
public:
    VZipArchive();
    ~VZipArchive();
    VZipArchive(const VZipArchive&) = delete;
    VZipArchive& operator=(const VZipArchive&) = delete;

    // Opens the archive in the open file (the descriptor stays the caller's; it shares its position
    // with the archive's reads) and lists its entries; false with ErrorText when it is no readable
    // archive.
    bool Open(int descriptor);

    const std::vector<VZipEntry>& Entries() const { return EntryList; }
    const std::wstring& ErrorText() const { return Error; }

    // Every entry can be extracted into folder without leaving it: its name is not empty, not
    // absolute, has no ".." component and is valid text, and it is a regular file or a folder.
    // Otherwise false with the first offending entry's reason in ErrorText.
    bool CheckEntries(const std::wstring& folder);
    // The path an entry is extracted to: folder + "/" + its name, canonicalized.
    static std::wstring TargetPath(const std::wstring& folder, const VZipEntry& entry);

    // Reads the entry's data and hands it to sink in pieces; false with ErrorText when the data
    // cannot be read (a damaged archive, a wrong checksum) or sink refuses a piece.
    bool ReadEntry(const VZipEntry& entry, const std::function<bool(const char* data, size_t size)>& sink);

private:
    zip* Archive = nullptr;
    std::vector<VZipEntry> EntryList;
    std::wstring Error;
};
