// Entry point of the main program's test programs: the program's own application object (so that
// exceptions of event handlers reach the application exception handler, as in the program), set up
// like the other Qt test programs (tests/support/qt/QtTestMain.h).
#include "tests/support/qt/QtTestMain.h"
#include "toolkit/application/Application.h"

int main(int argc, char** argv)
{
    return Ostrolux::Test::RunQtTests<Ostrolux::TApplication>(argc, argv);
}
