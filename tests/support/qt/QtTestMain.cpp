// Entry point of the test programs of the Qt modules. The QApplication exists before any test runs;
// it uses the offscreen platform unless QT_QPA_PLATFORM names another, so no test needs a display,
// and its font is DejaVu Sans (through fontconfig), so text shows in screen grabs.
#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QtGlobal>
#include <clocale>
#include <cstdio>

#include <gtest/gtest.h>

namespace
{

const char TestFontFamily[] = "DejaVu Sans";

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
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
