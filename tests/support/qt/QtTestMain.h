#pragma once

// The body of the Qt test programs' entry point, for any application class: the application object
// exists before any test runs; it uses the offscreen platform unless QT_QPA_PLATFORM names another,
// so no test needs a display, and its font is DejaVu Sans (through fontconfig), so text shows in
// screen grabs.

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QtGlobal>
#include <clocale>
#include <cstdio>

#include <gtest/gtest.h>

namespace Ostrolux::Test
{

template <typename TApplicationClass> int RunQtTests(int argc, char** argv)
{
    static const char TestFontFamily[] = "DejaVu Sans";

    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplicationClass application(argc, argv);
    // QApplication takes the process locale from the environment (LC_ALL), as the program does.
    std::setlocale(LC_ALL, "");

    if (!QFontDatabase::hasFamily(QString::fromLatin1(TestFontFamily)))
    {
        std::fprintf(stderr, "The font \"%s\" is not installed (fonts-dejavu-core, see tools/setup).\n",
                     TestFontFamily);
        return 1;
    }
    QFont font = QApplication::font();
    font.setFamily(QString::fromLatin1(TestFontFamily));
    QApplication::setFont(font);

    return RUN_ALL_TESTS();
}

} // namespace Ostrolux::Test
