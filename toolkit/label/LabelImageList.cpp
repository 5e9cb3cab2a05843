/*
 * Keeps the label's images at one fixed size and hands them out by index. The pixmaps are held by
 * value, and an index outside the list gives a null pixmap.
 */
#include "toolkit/label/LabelImageList.h"

#include <algorithm>

namespace Ostrolux
{

// A negative width or height becomes 0.
VLabelImageList::VLabelImageList(int32_t width, int32_t height, QObject* parent)
    : QObject(parent), Width(std::max(width, 0)), Height(std::max(height, 0))
{
}

int32_t VLabelImageList::Add(const QPixmap& image)
{
    // Only a pixmap of another size is scaled, and its aspect ratio is not kept.
    if (image.size() == QSize(Width, Height))
        Images.push_back(image);
    else
        Images.push_back(image.scaled(Width, Height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    return GetCount() - 1;
}

QPixmap VLabelImageList::GetImage(int32_t index) const
{
    if (index < 0 || index >= GetCount())
        return {};
    return Images[static_cast<size_t>(index)];
}

int32_t VLabelImageList::GetCount() const
{
    return static_cast<int32_t>(Images.size());
}

} // namespace Ostrolux
