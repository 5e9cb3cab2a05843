/*
 * Hands the chosen update to the install process over a named pipe. The server end is opened
 * first, then the updater's own program is started with the install argument, and then the frames
 * are written in the order the reading side expects. Any failed step ends the hand-off at once
 * with false.
 */
#include "updater/UpdateHandOff.h"

#include "foundation/text/Encoding.h"
#include "platform/NamedPipe.h"
#include "updater/UpdateInfo.h"
#include "updater/Utilities.h"

#include <QCoreApplication>

namespace
{

// A text without a UTF-16 form fails like a write.
bool WriteText(Platform::VNamedPipeServer& pipe, const std::wstring& text)
{
    std::u16string units;
    try
    {
        units = Ostrolux::ToUtf16(text);
    }
    catch (const Ostrolux::EncodingError&)
    {
        return false;
    }
    return pipe.WriteString(units);
}

} // namespace

bool SendUpdateToInstaller(const VUpdateInfo& item)
{
    Platform::VNamedPipeServer pipe(Platform::UpdatePipeName);
    if (!pipe.Open())
        return false;
    // While a write waits, this callback runs the application's pending events so the window keeps
    // responding; when there is no application object it does nothing.
    pipe.SetWaitCallback(
        []
        {
            if (QCoreApplication::instance() != nullptr)
                QCoreApplication::processEvents();
        });

    if (!RunProgram(GetProgramPath(), InstallArgument, true, false))
        return false;
    // Each attempt waits a while for the install process to connect; a slow start gets a second one.
    if (!WriteText(pipe, L"HELLO") && !WriteText(pipe, L"HELLO"))
        return false;
    // Two flags go first: an installer update (type 4 or 8), then an update of the updater itself
    // (type 0). A type 2 item sends false, false.
    if (!pipe.WriteBool(item.Type == 4 || item.Type == 8) || !pipe.WriteBool(item.Type == 0))
        return false;
    if (!WriteText(pipe, item.DisplayName) || !WriteText(pipe, item.InstallFolder) ||
        !WriteText(pipe, item.Name))
        return false;
    if (!pipe.WriteInt32(static_cast<int32_t>(item.Files.size())))
        return false;
    for (const VUpdateFile& file : item.Files)
    {
        if (!WriteText(pipe, file.Url) || !WriteText(pipe, file.FileName) || !pipe.WriteInt64(file.Size) ||
            !WriteText(pipe, file.Sha256))
            return false;
    }
    return WriteText(pipe, L"GOODBYE");
}
