/*
 * Writes test screen grabs as PNG files into the folder fixed at build time by
 * OSTROLUX_SCREENS_DIR. Each file takes the caller's name, or else the running GoogleTest test's
 * name. Failures are reported through ADD_FAILURE, so the test goes on and the path is returned
 * either way.
 */
#include "tests/support/qt/ScreenGrab.h"

#include <QDir>
#include <QPixmap>
#include <QWidget>

#include <gtest/gtest.h>

namespace Ostrolux::Test
{

namespace
{

QString RunningTestName()
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (test == nullptr)
        return QStringLiteral("NoTest");
    // Example: suite Inst/Grid with test Draws/2 becomes Inst_Grid.Draws_2 after the replace
    // below.
    QString name = QString::fromUtf8(test->test_suite_name()) + u'.' + QString::fromUtf8(test->name());
    // Parameterised tests carry '/' in their names.
    name.replace(u'/', u'_');
    return name;
}

} // namespace

QString ScreenGrabFolder()
{
    return QStringLiteral(OSTROLUX_SCREENS_DIR);
}

QString SaveScreenGrab(const QImage& image, const QString& name)
{
    const QString folder = ScreenGrabFolder();
    const QString path = folder + u'/' + (name.isEmpty() ? RunningTestName() : name) + QStringLiteral(".png");
    // mkpath also succeeds when the folder already exists, so it can run before every save.
    if (!QDir().mkpath(folder))
        ADD_FAILURE() << "Cannot create the screen-grab folder " << folder.toStdString();
    else if (image.isNull() || !image.save(path, "PNG"))
        ADD_FAILURE() << "Cannot save the screen grab " << path.toStdString();
    return path;
}

QString SaveScreenGrab(QWidget& widget, const QString& name)
{
    return SaveScreenGrab(widget.grab().toImage(), name);
}

} // namespace Ostrolux::Test
