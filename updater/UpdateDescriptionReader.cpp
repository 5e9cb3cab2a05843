// The reading side of the update's hand-over: VUpdater::ReadUpdateInfo.
#include "foundation/files/FileSystem.h"
#include "foundation/text/Encoding.h"
#include "foundation/text/Format.h"
#include "platform/NamedPipe.h"
#include "updater/InstallFiles.h"
#include "updater/LogFile.h"
#include "updater/Strings.h"
#include "updater/Updater.h"

#include <limits>

namespace
{

const wchar_t ReadErrorText[] = L"There was an error reading the update information.";
const wchar_t MismatchText[] = L"The type of update and the files required for the update do not match.";

// The code appended to the shared text names the failing step: 1 for opening the pipe, up to 11
// for the closing token.
std::wstring ReadErrorMessage(int code)
{
    return std::wstring(ReadErrorText) + L" " + std::to_wstring(code);
}

// The text is converted and assigned even when the read fails; callers go by the returned flag.
bool ReadText(Platform::VNamedPipeClient& pipe, std::wstring& text)
{
    std::u16string units;
    const bool read = pipe.ReadString(units);
    text = Ostrolux::FromUtf16(units);
    return read;
}

// Empty, or 64 hexadecimal digits.
bool IsDigestText(const std::wstring& text)
{
    // An empty digest is accepted as no digest; anything else must be exactly 64 hexadecimal
    // digits, in either case.
    if (text.empty())
        return true;
    if (text.size() != 64)
        return false;
    for (const wchar_t c : text)
    {
        if (!((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F')))
            return false;
    }
    return true;
}

} // namespace

// Reads the hand-over in a fixed order. First comes a text starting HELLO, then the install-only
// and updater-only flags, then title, install folder and product name. The file count follows,
// then each file's URL, relative path, 64-bit size and digest, and last a text starting GOODBYE. A
// failing step reports its code and returns false.
bool VUpdater::ReadUpdateInfo()
{
    Platform::VNamedPipeClient pipe(Platform::UpdatePipeName);
    if (!pipe.Open())
    {
        // The message joins the step code, the pipe's last error and the pipe name.
        ReportError(ReadErrorMessage(1) + Ostrolux::Format(L"Last error is %d", pipe.LastError()) +
                    Ostrolux::Utf8ToWide(pipe.GetName()));
        return false;
    }
    const auto fail = [this](int code)
    {
        ReportError(ReadErrorMessage(code));
        return false;
    };

    std::wstring hello;
    if (!ReadText(pipe, hello))
        return fail(2);
    if (hello.rfind(L"HELLO", 0) != 0)
        return fail(3);
    if (!pipe.ReadBool(IsInstallOnly))
        return fail(4);
    if (!pipe.ReadBool(IsUpdaterUpdateOnly))
        return fail(5);
    if (!ReadText(pipe, Title))
        return fail(6);
    if (!ReadText(pipe, InstallFolder))
        return fail(7);
    if (!ReadText(pipe, ProductName))
        return fail(8);
    int32_t count = 0;
    if (!pipe.ReadInt32(count))
        return fail(9);

    // The list and the total are reset before the entries are read, so TotalBytes is the sum of
    // the accepted sizes.
    Files.clear();
    TotalBytes = 0;
    // A zero or negative count reads no entries.
    for (int32_t i = 0; i < count; ++i)
    {
        std::wstring url;
        std::wstring relativePath;
        int64_t size = 0;
        std::wstring digest;
        if (!ReadText(pipe, url) || !ReadText(pipe, relativePath) || !pipe.ReadInt64(size) ||
            !ReadText(pipe, digest))
            return fail(10);
        WriteLog(L"Local file: " + relativePath);
        const std::wstring basePath = Ostrolux::IncludeTrailingBackslash(InstallFolder);
        WriteLog(L"Base path: " + basePath);
        WriteLog(L"Combined path: " + basePath + relativePath);
        // Only a relative path that stays below the install folder is taken; a size that cannot be
        // one, or a sum of sizes beyond 64 bits, is no update either.
        const std::wstring localPath = ResolveInsideFolder(InstallFolder, relativePath);
        // The overflow test keeps TotalBytes + size within int64_t: with TotalBytes 100, a size of
        // max - 50 exceeds max - 100 and is refused.
        if (localPath.empty() || size < 0 || size > std::numeric_limits<int64_t>::max() - TotalBytes ||
            !IsDigestText(digest))
        {
            WriteLog(
                L"Refusing the file entry '" + relativePath + L"' of size " + std::to_wstring(size) +
                L": it does not name a file below the install folder, or its size or digest is invalid.");
            return fail(10);
        }
        auto file = std::make_unique<VUpdateFileInfo>();
        file->Url = url;
        file->LocalPath = localPath;
        WriteLog(L"Canonicalized path: " + file->LocalPath);
        file->SizeInBytes = size;
        // The digest is kept in lower case, whatever case the sender used.
        file->Sha256 = ToLower(digest);
        TotalBytes += size;
        Files.push_back(std::move(file));
    }

    std::wstring goodbye;
    if (!ReadText(pipe, goodbye) || goodbye.rfind(L"GOODBYE", 0) != 0)
        return fail(11);

    // Install-only takes precedence when both flags are set. It needs exactly one file whose name,
    // compared in upper case, is one of the two setup names; only that file is flagged.
    if (IsInstallOnly)
    {
        const std::wstring name =
            Files.size() == 1 ? ToUpper(Ostrolux::GetPathFileName(Files[0]->LocalPath)) : std::wstring();
        if (name != L"QUORVANESETUP.EXE" && name != L"OSTROLUXSETUP.EXE")
        {
            ReportError(MismatchText);
            return false;
        }
        Files[0]->IsInstallOnly = true;
    }
    else if (IsUpdaterUpdateOnly)
    {
        // An updater-only update needs at least one file, and only the first is flagged.
        if (Files.empty())
        {
            ReportError(MismatchText);
            return false;
        }
        Files[0]->IsUpdaterUpdateOnly = true;
    }
    return true;
}
