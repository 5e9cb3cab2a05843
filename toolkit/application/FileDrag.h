#pragma once

// Dragging files out of the program to other programs (the file manager, a mail program): the
// files travel as a text/uri-list of file URLs (UTF-8, percent-encoded), and the drag offers
// copying only, so the receiver never moves a catalogued file away.

#include <QtCore/qnamespace.h>
#include <memory>
#include <string>
#include <vector>

class QDrag;
class QMimeData;
class QWidget;

namespace Ostrolux
{

// The mime data of the files: their file URLs as text/uri-list.
std::unique_ptr<QMimeData> MakeFileDragData(const std::vector<std::wstring>& files);

// Drags the files from the source widget with the copy action only; returns when the drag ends,
// with the action the receiver took (Qt::IgnoreAction when none). Nothing happens for an empty
// list. UI thread only.
Qt::DropAction DragFiles(QWidget* source, const std::vector<std::wstring>& files);

} // namespace Ostrolux
