// Dragging files out: the drag carries the files as file URLs, non-ASCII names included, and offers
// copying only.
#include "toolkit/application/FileDrag.h"

#include <QDrag>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

namespace Ostrolux
{
namespace
{

const std::vector<std::wstring> Files = {
    L"/data/survey 2024/line_001.raw",
    L"/data/\u00DCberfahrt/\u00F1and\u00FA.ek5",
    L"/data/\u6E2C\u6DF1/#1%.dt4",
};

TEST(FileDrag, TheFilesTravelAsFileUrls)
{
    const std::unique_ptr<QMimeData> data = MakeFileDragData(Files);
    ASSERT_TRUE(data->hasUrls());
    const QList<QUrl> urls = data->urls();
    ASSERT_EQ(urls.size(), 3);
    for (qsizetype i = 0; i < urls.size(); ++i)
    {
        EXPECT_TRUE(urls[i].isLocalFile());
        EXPECT_EQ(urls[i].toLocalFile().toStdWString(), Files[static_cast<size_t>(i)]);
    }
    // The list itself: one percent-encoded UTF-8 URL per line.
    const QByteArray list = data->data(QStringLiteral("text/uri-list"));
    EXPECT_EQ(list.toStdString(), "file:///data/survey%202024/line_001.raw\r\n"
                                  "file:///data/%C3%9Cberfahrt/%C3%B1and%C3%BA.ek5\r\n"
                                  "file:///data/%E6%B8%AC%E6%B7%B1/%231%25.dt4\r\n");
}

TEST(FileDrag, TheDragOffersCopyOnly)
{
    QWidget source;
    source.resize(100, 100);
    source.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&source));

    // The offscreen platform ends a drag at once, with no receiver; the drag object stays with its
    // source until the event loop deletes it.
    EXPECT_EQ(DragFiles(&source, Files), Qt::IgnoreAction);
    const QList<QDrag*> drags = source.findChildren<QDrag*>();
    ASSERT_EQ(drags.size(), 1);
    EXPECT_EQ(drags[0]->supportedActions(), Qt::DropActions(Qt::CopyAction));
    EXPECT_EQ(drags[0]->defaultAction(), Qt::CopyAction);
    const QList<QUrl> carried = drags[0]->mimeData()->urls();
    ASSERT_EQ(carried.size(), 3);
    EXPECT_EQ(carried[1].toLocalFile().toStdWString(), Files[1]);
    QTest::qWait(10);
    EXPECT_TRUE(source.findChildren<QDrag*>().isEmpty());

    // Nothing to drag: no drag.
    EXPECT_EQ(DragFiles(&source, {}), Qt::IgnoreAction);
    EXPECT_TRUE(source.findChildren<QDrag*>().isEmpty());
}

} // namespace
} // namespace Ostrolux
