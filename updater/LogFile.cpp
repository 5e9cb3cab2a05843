#include "updater/LogFile.h"

#include "foundation/text/Encoding.h"
#include "foundation/time/DateTime.h"
#include "platform/FileWrite.h"
#include "updater/Utilities.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace
{

const char ByteOrderMark[] = "\xFF\xFE";

} // namespace

std::wstring GetLogFilePath()
{
    return GetProgramFolder() + L"/" + LogFileName;
}

std::wstring FormatLogTime()
{
    const Ostrolux::VDateTime now = Ostrolux::VDateTime::NowLocal();
    std::wstring text = Ostrolux::FormatLocalDate(now, std::wstring());
    if (now.TimeOfDay().Ticks() != 0)
        text += L" " + Ostrolux::FormatLocalTime(now, std::wstring());
    return text;
}

void WriteLog(const std::wstring& message)
{
    try
    {
        const std::string path = Ostrolux::WideToUtf8(GetLogFilePath());
        std::string bytes = Ostrolux::ToUtf16Le(L"\r\n" + FormatLogTime() + L": " + message + L"\r\n");
        // Append to the file when it exists; otherwise create it, the user's alone, with the mark. A
        // file that another instance creates in between is appended to. A link or anything but a
        // regular file (a FIFO would block the open until it has a reader) is not written to.
        constexpr int Append = O_WRONLY | O_APPEND | O_NOFOLLOW;
        int fd = Platform::OpenRegularFile(path, Append);
        if (fd < 0 && errno == ENOENT)
        {
            fd = Platform::OpenRegularFile(path, Append | O_CREAT | O_EXCL, 0600);
            if (fd >= 0)
                bytes.insert(0, ByteOrderMark, 2);
            else if (errno == EEXIST)
                fd = Platform::OpenRegularFile(path, Append);
        }
        if (fd < 0)
            return;
        Platform::WriteAll(fd, bytes);
        close(fd);
    }
    catch (...)
    {
        // The entry is lost; the caller goes on.
    }
}

bool DeleteFileLogged(const std::wstring& fileName)
{
    WriteLog(L"Deleting '" + fileName + L"'");
    try
    {
        return unlink(Ostrolux::WideToUtf8(fileName).c_str()) == 0;
    }
    catch (...)
    {
        return false;
    }
}
