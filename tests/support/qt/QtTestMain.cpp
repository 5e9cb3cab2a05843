// Entry point of the test programs of the Qt modules (see QtTestMain.h).
#include "tests/support/qt/QtTestMain.h"

#include <QApplication>

int main(int argc, char** argv)
{
    return Ostrolux::Test::RunQtTests<QApplication>(argc, argv);
}
