#pragma once

// The images of a rich-text label (its TextImages): pictures of one size, used as bullets and inline
// images by their index. It is a QObject so the label can hold it by QPointer and forget it when it
// is destroyed.

#include "toolkit/label/LabelCanvas.h"

#include <QObject>
#include <QPixmap>
#include <vector>

namespace Ostrolux
{

class VLabelImageList : public QObject, public ILabelImageList
{
    Q_OBJECT

public:
    VLabelImageList(int32_t width, int32_t height, QObject* parent = nullptr);

    // Adds the image, scaled to the list's size, and returns its index.
    int32_t Add(const QPixmap& image);
    // The image at index; a null pixmap for an index outside the list.
    QPixmap GetImage(int32_t index) const;

    int32_t GetCount() const override;
    int32_t GetWidth() const override { return Width; }
    int32_t GetHeight() const override { return Height; }

private:
    int32_t Width;
    int32_t Height;
    std::vector<QPixmap> Images;
};

} // namespace Ostrolux
