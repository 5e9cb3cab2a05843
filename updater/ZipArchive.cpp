/*
 * Reads a ZIP update package through libzip. Open gives libzip a duplicate of the caller's
 * descriptor, which libzip then owns and closes with the archive in the destructor, and builds
 * EntryList with each entry's name, size and kind. CheckEntries runs over that list before
 * extraction, using TargetPath for the folder test. ReadEntry streams one entry to a sink through
 * a fresh buffer. Error holds the text of the latest failure.
 */
#include "updater/ZipArchive.h"

#include "foundation/text/Encoding.h"
#include "foundation/text/Strings.h"
#include "updater/InstallFiles.h"

#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zip.h>

namespace
{

// 1 MiB, allocated anew for each ReadEntry call.
constexpr size_t ReadBufferSize = 1 << 20;

// The text is copied into a wide string before zip_error_fini releases what zip_error_strerror
// built.
std::wstring ZipErrorText(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::wstring text = Ostrolux::Utf8ToWide(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

} // namespace

VZipArchive::VZipArchive() = default;

VZipArchive::~VZipArchive()
{
    if (Archive != nullptr)
        zip_discard(Archive);
}

bool VZipArchive::Open(int descriptor)
{
    EntryList.clear();
    // The duplicate lets libzip close its own descriptor while the caller keeps the original.
    const int copy = dup(descriptor);
    if (copy < 0)
    {
        Error = L"The archive cannot be read.";
        return false;
    }
    int code = 0;
    // ZIP_CHECKCONS adds libzip's stricter consistency checks, so an inconsistent archive fails
    // here rather than during extraction.
    Archive = zip_fdopen(copy, ZIP_CHECKCONS, &code);
    if (Archive == nullptr)
    {
        // A failed zip_fdopen leaves the descriptor with the caller, so the duplicate is closed
        // here.
        close(copy);
        Error = L"The archive cannot be read: " + ZipErrorText(code);
        return false;
    }
    const zip_int64_t count = zip_get_num_entries(Archive, 0);
    for (zip_int64_t i = 0; i < count; ++i)
    {
        const auto index = static_cast<zip_uint64_t>(i);
        // ZIP_FL_ENC_GUESS has libzip guess the stored name's encoding and return UTF-8.
        const char* name = zip_get_name(Archive, index, ZIP_FL_ENC_GUESS);
        if (name == nullptr)
        {
            Error = L"The archive cannot be read: " + Ostrolux::Utf8ToWide(zip_strerror(Archive));
            return false;
        }
        VZipEntry entry;
        entry.Index = index;
        entry.Name = Ostrolux::Utf8ToWide(name);
        for (wchar_t& c : entry.Name)
        {
            if (c == L'\\')
                c = L'/';
        }
        // The trailing slash is the first folder test; Unix attributes below can also mark one.
        entry.IsFolder = !entry.Name.empty() && entry.Name.back() == L'/';
        zip_stat_t status;
        zip_stat_init(&status);
        // Size stays 0 when libzip cannot state it.
        if (zip_stat_index(Archive, index, 0, &status) == 0 && (status.valid & ZIP_STAT_SIZE) != 0)
            entry.Size = status.size;
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        // Only Unix-made entries carry a mode, in the upper 16 bits of the external attributes:
        // 0100755 is a regular file with execute bits, 0120777 a link (IsSpecial); a type of 0
        // counts as regular.
        if (zip_file_get_external_attributes(Archive, index, 0, &system, &attributes) == 0 &&
            system == ZIP_OPSYS_UNIX)
        {
            const mode_t mode = attributes >> 16;
            const mode_t type = mode & S_IFMT;
            if (type == S_IFDIR)
                entry.IsFolder = true;
            else if (type != 0 && type != S_IFREG)
                entry.IsSpecial = true;
            entry.IsExecutable = !entry.IsFolder && (mode & 0111) != 0;
        }
        // Entries from any system, Unix ones included, become executable by this name.
        if (!entry.IsFolder && Ostrolux::EndsWith(entry.Name, L".exe", false))
            entry.IsExecutable = true;
        EntryList.push_back(std::move(entry));
    }
    return true;
}

std::wstring VZipArchive::TargetPath(const std::wstring& folder, const VZipEntry& entry)
{
    return ResolveInsideFolder(folder, entry.Name);
}

bool VZipArchive::CheckEntries(const std::wstring& folder)
{
    // Stops at the first offending entry, so ErrorText names only that one, with the first reason
    // that applies to it.
    for (const VZipEntry& entry : EntryList)
    {
        std::wstring reason;
        if (entry.IsSpecial)
            reason = L"is a link or a special file";
        else if (entry.Name.find(L'\xFFFD') != std::wstring::npos)
            reason = L"has a name that is no valid text";
        else if (TargetPath(folder, entry).empty())
            reason = L"would be written outside the folder '" + folder + L"'";
        if (!reason.empty())
        {
            Error = L"The entry '" + entry.Name + L"' " + reason + L".";
            return false;
        }
    }
    return true;
}

// The guard closes the entry on every exit, a throwing sink included; on the normal path the entry
// is closed explicitly to get libzip's result, and File is cleared so the guard does not close it
// a second time.
bool VZipArchive::ReadEntry(const VZipEntry& entry,
                            const std::function<bool(const char* data, size_t size)>& sink)
{
    // Closes the entry also when the sink throws.
    struct VOpenEntry
    {
        zip_file_t* File;
        ~VOpenEntry()
        {
            if (File != nullptr)
                zip_fclose(File);
        }
    } open{zip_fopen_index(Archive, entry.Index, 0)};
    if (open.File == nullptr)
    {
        Error =
            L"The entry '" + entry.Name + L"' cannot be read: " + Ostrolux::Utf8ToWide(zip_strerror(Archive));
        return false;
    }
    std::vector<char> buffer(ReadBufferSize);
    for (;;)
    {
        // zip_fread gives the bytes read, 0 at the end of the data and -1 on a read error.
        const zip_int64_t n = zip_fread(open.File, buffer.data(), buffer.size());
        if (n < 0)
        {
            Error = L"The entry '" + entry.Name + L"' cannot be read: " +
                    Ostrolux::Utf8ToWide(zip_file_strerror(open.File));
            return false;
        }
        if (n == 0)
            break;
        // When the sink refuses a piece, reading stops and the guard closes the entry.
        if (!sink(buffer.data(), static_cast<size_t>(n)))
        {
            Error = L"The entry '" + entry.Name + L"' cannot be written.";
            return false;
        }
    }
    // zip_fclose returns a libzip error code, which ZipErrorText turns into text.
    const int closed = zip_fclose(open.File);
    open.File = nullptr;
    if (closed != 0)
    {
        Error = L"The entry '" + entry.Name + L"' cannot be read: " + ZipErrorText(closed);
        return false;
    }
    return true;
}
