// The Ostrolux program. It takes no command-line arguments.
#include "app/OstroluxMain.h"
#include "platform/RuntimeFolder.h"

int main()
{
    // Qt takes the program's runtime folder rather than warning and inventing one. Without one, the
    // instance lock says what is wrong.
    Platform::ExportRuntimeFolder();
    return Ostrolux::OstroluxMain();
}
