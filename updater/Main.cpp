#include "platform/RuntimeFolder.h"
#include "updater/Program.h"

int main(int argc, char** argv)
{
    // Qt takes the program's runtime folder rather than warning and inventing one.
    Platform::ExportRuntimeFolder();
    return KestruneMain(argc, argv);
}
