#pragma once

// A one-line label that shows as much of its caption as its width allows, cut with an ellipsis at
// the end or in the middle (a file name keeps its extension). It asks its layout for the room of the
// whole caption and can be squeezed down to the ellipsis. text() is what shows; Caption() the whole.
// UI thread only.

#include <QLabel>
#include <QString>

namespace Ostrolux
{

class TEllipsisLabel : public QLabel
{
public:
    explicit TEllipsisLabel(QWidget* parent = nullptr, Qt::TextElideMode mode = Qt::ElideRight);

    const QString& Caption() const { return FullCaption; }
    void SetCaption(const QString& caption);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void Elide();

    Qt::TextElideMode Mode;
    QString FullCaption;
};

} // namespace Ostrolux
