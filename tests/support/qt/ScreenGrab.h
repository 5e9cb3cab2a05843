#pragma once

// Screen grabs of GUI tests, saved for a person to look at: <build>/screens/<name>.png, never into
// the repository.

#include <QImage>
#include <QString>

class QWidget;

namespace Ostrolux::Test
{

// The folder that holds the grabs (created on the first save).
QString ScreenGrabFolder();

// Saves what the widget shows (QWidget::grab) or the image as <build>/screens/<name>.png and returns
// the file's path. An empty name stands for the running test's "<Suite>.<Test>". A grab that cannot
// be saved fails the running test.
QString SaveScreenGrab(QWidget& widget, const QString& name = {});
QString SaveScreenGrab(const QImage& image, const QString& name = {});

} // namespace Ostrolux::Test
