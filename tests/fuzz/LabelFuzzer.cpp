// The label mark-up (the updater's release notes come from a server): the input, as UTF-8 text, read
// into a label of the updater's kind, laid out on a fixed width with Qt's fonts, painted into an image,
// and asked for its plain text, preferred size and links.

#include "foundation/text/Encoding.h"
#include "tests/fuzz/FuzzQt.h"
#include "toolkit/label/LabelDocument.h"
#include "toolkit/label/QtLabelCanvas.h"

#include <QImage>
#include <QPainter>
#include <memory>
#include <string_view>

namespace
{

constexpr int32_t Width = 300;
constexpr int32_t Height = 200;

volatile double Sink = 0;

} // namespace

// Qt starts before the first input, whose time limit its start would count against.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Ostrolux::Fuzz::StartQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Ostrolux;
    VLabelDocument label([] { return std::make_unique<VQtLabelCanvas>(); }, VLabelVariant::Kestrune);
    label.SetText(Utf8ToWide(std::string_view(reinterpret_cast<const char*>(data), size)));
    label.SetBounds(Width, Height);
    double sum = label.EnsureLayout().value_or(0);
    QImage image(Width, Height, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        VQtLabelCanvas canvas(painter);
        label.Paint(canvas);
    }
    for (const auto& [id, rects] : label.GetLinkRects())
    {
        sum += id + static_cast<double>(rects.size());
        if (!rects.empty())
            sum += label.HitTestLink(VIntPoint(rects.front().left, rects.front().top));
        if (const VLabelNodeLink* link = label.FindLink(id))
            sum += static_cast<double>(sizeof *link);
    }
    const VIntPoint preferred = label.GetPreferredSize();
    sum += preferred.x + preferred.y +
           static_cast<double>(label.GetPlainText().size() + label.GetParseErrors().size()) +
           image.pixel(0, 0);
    Sink = Sink + sum;
    return 0;
}
