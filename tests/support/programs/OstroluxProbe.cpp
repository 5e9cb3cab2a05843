// Ostrolux with an observer, for the tests that run the program as a process of its own: the program's
// own entry (the real main window, crawler and shutdown), with these changes, each named by a variable
// of its environment:
// - $OSTROLUX_PROBE_REPORT: a file that gets one line per event, appended as it happens: "box: <text>"
//   (as mark-up, so on one line) for every box the program asks (answered at once: OK, No, or Cancel, so that
//   no box waits), "held" when the scan below holds, "scan cancelled" when it lets go;
// - $OSTROLUX_PROBE_SCAN: a folder that is registered as a location once the main window is made and
//   scanned (Scan All) once the window has started; the crawler reads with the test readers, and a
//   reader at a 'W' record (tests/support/TestReaders.h) holds the scan until it is cancelled;
// - $OSTROLUX_PROBE_PROGRAM_FILES: the program-files folder of a stand-in updater (Quorvane Updater/
//   Kestrune.exe below it), whose start is only pretended.
#include "app/ApplicationContext.h"
#include "app/MainForm.h"
#include "app/OstroluxMain.h"
#include "app/UpdateCheck.h"
#include "foundation/text/Encoding.h"
#include "platform/RuntimeFolder.h"
#include "tests/support/app/HeldScan.h"
#include "toolkit/application/ProcessStart.h"
#include "toolkit/dialogs/MessageBox.h"
#include "toolkit/dialogs/MessageBoxFlags.h"
#include "toolkit/dialogs/PlainMessageBox.h"

#include <QAction>
#include <QTimer>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>

namespace
{

using namespace Ostrolux;

std::string Variable(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// One line into the report, whole (one append each), from any thread.
void Report(const std::string& line)
{
    static const std::string path = Variable("OSTROLUX_PROBE_REPORT");
    if (path.empty())
        return;
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    const std::string text = line + "\n";
    [[maybe_unused]] const ssize_t written = write(fd, text.data(), text.size());
    close(fd);
}

// The answer of a box nobody reads: OK, else No, else Cancel.
int Answer(uint32_t flags)
{
    switch (flags & MB_TYPEMASK)
    {
    case MB_OK:
        return IDOK;
    case MB_YESNO:
    case MB_YESNOCANCEL:
        return IDNO;
    default:
        return IDCANCEL;
    }
}

void ObserveBoxes()
{
    SetPlainMessageBox(
        [](QWidget*, const std::wstring& text, const std::wstring&, uint32_t flags)
        {
            Report("box: " + WideToUtf8(VMarkupText::FromPlainText(text).GetMarkup()));
            return Answer(flags);
        });
    SetMessageDialogFunction(
        [](QWidget*, const VMarkupText& text, uint32_t flags, const std::wstring&, bool*)
        {
            Report("box: " + WideToUtf8(text.GetMarkup()));
            return Answer(flags);
        });
}

void StandInUpdater()
{
    const std::string folder = Variable("OSTROLUX_PROBE_PROGRAM_FILES");
    if (folder.empty())
        return;
    SetUpdaterProgramFilesFolder(Utf8ToWide(folder));
    SetProcessStartFunction([](const std::wstring&, const std::vector<std::wstring>&) { return true; });
}

// The hooks of the held scan; the scan starts (Scan All) once the main window's view model has
// started, which it says with its first busy change at the end of the window's first show.
void HeldScan(VOstroluxMainHooks& hooks)
{
    const std::string folder = Variable("OSTROLUX_PROBE_SCAN");
    if (folder.empty())
        return;
    Test::ScanWithTestReaders(hooks, folder);
    hooks.CreateMainForm = [makeForm = hooks.CreateMainForm]
    {
        std::unique_ptr<QWidget> made = makeForm();
        auto* form = static_cast<TMainForm*>(made.get());
        auto started = std::make_shared<bool>(false);
        form->ViewModel.BusyChangedEvent.Subscribe(
            [form, started]
            {
                if (*started || !form->ViewModel.IsInitialized)
                    return;
                *started = true;
                QTimer::singleShot(0, form, [form] { form->actScanAll->trigger(); });
            });
        return made;
    };
}

} // namespace

int main()
{
    Platform::ExportRuntimeFolder();
    const Test::VHeldReaders heldReaders([] { Report("held"); }, [] { Report("scan cancelled"); });
    ObserveBoxes();
    VOstroluxMainHooks hooks;
    StandInUpdater();
    HeldScan(hooks);
    return OstroluxMain(hooks);
}
