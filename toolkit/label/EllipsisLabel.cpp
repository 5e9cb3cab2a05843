/*
 * Shows a caption on one line, cut with an ellipsis when the widget is narrower than the whole
 * caption. FullCaption always holds the whole caption; Elide writes the part that fits into
 * QLabel's text. SetCaption, a resize and a font change each call Elide again. Both size hints add
 * the content margins and twice margin() to a text width, so the layout is offered the whole
 * caption's width and may shrink the label to one ellipsis character.
 */
#include "toolkit/label/EllipsisLabel.h"

#include <QFontMetrics>
#include <QResizeEvent>

namespace Ostrolux
{

TEllipsisLabel::TEllipsisLabel(QWidget* parent, Qt::TextElideMode mode) : QLabel(parent), Mode(mode) {}

void TEllipsisLabel::SetCaption(const QString& caption)
{
    FullCaption = caption;
    // Asks the layout to read sizeHint again, since the preferred width follows the new caption.
    updateGeometry();
    Elide();
}

QSize TEllipsisLabel::sizeHint() const
{
    const QMargins margins = contentsMargins();
    return QSize(fontMetrics().horizontalAdvance(FullCaption) + margins.left() + margins.right() +
                     2 * margin(),
                 QLabel::sizeHint().height());
}

QSize TEllipsisLabel::minimumSizeHint() const
{
    const QMargins margins = contentsMargins();
    return QSize(fontMetrics().horizontalAdvance(QChar(0x2026)) + margins.left() + margins.right() +
                     2 * margin(),
                 QLabel::minimumSizeHint().height());
}

void TEllipsisLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    Elide();
}

void TEllipsisLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
    {
        updateGeometry();
        Elide();
    }
}

void TEllipsisLabel::Elide()
{
    // Measured as sizeHint measures it: elidedText may cut a caption that is given exactly the
    // room sizeHint asks for.
    const QFontMetrics metrics = fontMetrics();
    // contentsRect() already excludes the content margins, so only the margin() on both sides is
    // taken off here. For example, a contents width of 100 with margin() 3 leaves 94 pixels of
    // room.
    const int room = contentsRect().width() - 2 * margin();
    setText(metrics.horizontalAdvance(FullCaption) <= room ? FullCaption
                                                           : metrics.elidedText(FullCaption, Mode, room));
}

} // namespace Ostrolux
