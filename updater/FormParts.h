#pragma once

// What the updater's windows share in their layout: the window font (DejaVu Sans in place of the
// designed face, at its pixel height) and the button bar along the bottom: a panel of the menu colour
// with a 1-pixel line of the scroll-bar colour along its top, its buttons right-aligned.

#include <QFont>
#include <QFrame>
#include <QPixmap>
#include <functional>

class QHBoxLayout;

// DejaVu Sans with characters of that many pixels.
QFont UpdaterFont(int pixelHeight, bool bold = false);

// The button bar (objectName "pnlButtons") of that height; add buttons to Buttons(), which starts
// with a stretch, so they stand at the right.
class TButtonBar : public QFrame
{
public:
    TButtonBar(QWidget* parent, int height, int spacing);
    QHBoxLayout* Buttons() const { return Layout; }

private:
    QHBoxLayout* Layout;
};

// The maker's logo for the windows' header band.
QPixmap MakerLogo();

// The help action of the updater's windows: the topic "/about_update_quorvane.htm" of "Kestrune.chm"
// beside the program, or the plain box "Unable to find help file" ("Missing Help") without it.
void ShowUpdaterHelp(QWidget* owner);

// Watches the key presses of every control of a window before they reach the control (the window's
// key preview): F1 runs the help action and is consumed.
class TKeyPreview : public QObject
{
public:
    TKeyPreview(QWidget* window, std::function<void()> help);
    ~TKeyPreview() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* Window;
    std::function<void()> Help;
};

namespace Ostrolux
{
class VFormatLabel;
}

class QProgressBar;

// The failed look of a progress bar: red, until it is set back.
inline constexpr QRgb FailedBarColor = 0xFFD02020;
void SetBarFailed(QProgressBar* bar, bool failed);
bool IsBarFailed(const QProgressBar* bar);

// Places an auto-sized label at (x, y) with that width and lets its height follow its text, also
// while the label is hidden (when Qt holds its resize event back until it shows).
void PlaceAutoSizeLabel(Ostrolux::VFormatLabel* label, int x, int y, int width);
