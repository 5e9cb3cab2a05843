/*
 * Builds file-URL mime data from wide paths and runs a blocking, copy-only drag with it.
 */
#include "toolkit/application/FileDrag.h"

#include <QDrag>
#include <QList>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace Ostrolux
{

std::unique_ptr<QMimeData> MakeFileDragData(const std::vector<std::wstring>& files)
{
    QList<QUrl> urls;
    urls.reserve(static_cast<qsizetype>(files.size()));
    for (const std::wstring& file : files)
        urls.append(QUrl::fromLocalFile(QString::fromStdWString(file)));
    auto data = std::make_unique<QMimeData>();
    data->setUrls(urls);
    return data;
}

Qt::DropAction DragFiles(QWidget* source, const std::vector<std::wstring>& files)
{
    if (files.empty())
        return Qt::IgnoreAction;
    // Qt deletes the drag once it has ended.
    auto* drag = new QDrag(source);
    // The drag takes ownership of the mime data, so the unique_ptr gives it up here.
    drag->setMimeData(MakeFileDragData(files).release());
    // exec blocks until the drop or the cancel, and copy is both the only allowed action and the
    // default one.
    return drag->exec(Qt::CopyAction, Qt::CopyAction);
}

} // namespace Ostrolux
