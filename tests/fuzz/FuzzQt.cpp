/*
 * Creates the process's single QApplication, offscreen, on the first StartQt call, with every
 * message dialog returning Cancel unshown.
 */
#include "tests/fuzz/FuzzQt.h"

#include "toolkit/dialogs/MessageBox.h"
#include "toolkit/dialogs/MessageBoxFlags.h"

#include <QApplication>
#include <cstdlib>

namespace Ostrolux::Fuzz
{

void StartQt()
{
    static QApplication* application = []
    {
        // An overwrite flag of 0 leaves a platform that the environment already names.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "fuzz";
        static char* argv[] = {name, nullptr};
        auto* app = new QApplication(argc, argv);
        SetMessageDialogFunction([](QWidget*, const VMarkupText&, uint32_t, const std::wstring&, bool*)
                                 { return IDCANCEL; });
        return app;
    }();
    (void)application;
}

} // namespace Ostrolux::Fuzz
