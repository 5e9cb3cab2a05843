#include "toolkit/application/CursorStack.h"

#include <QGuiApplication>

namespace Ostrolux
{

VShownCursor GetShownCursor()
{
    const QCursor* cursor = QGuiApplication::overrideCursor();
    if (cursor == nullptr)
        return std::nullopt;
    return *cursor;
}

VShownCursor SetShownCursor(const VShownCursor& cursor)
{
    VShownCursor previous = GetShownCursor();
    // Qt keeps a stack of override cursors; the one on top shows. Setting a cursor replaces the top
    // entry, so the programs' changes never pile up there.
    if (!cursor)
    {
        if (previous)
            QGuiApplication::restoreOverrideCursor();
    }
    else if (previous)
        QGuiApplication::changeOverrideCursor(*cursor);
    else
        QGuiApplication::setOverrideCursor(*cursor);
    return previous;
}

void VCursorStack::Push(Qt::CursorShape cursor)
{
    Cursors.push_back(SetShownCursor(QCursor(cursor)));
}

void VCursorStack::Pop()
{
    if (Cursors.empty())
        return;
    SetShownCursor(Cursors.back());
    Cursors.pop_back();
}

void VCursorStack::Clear()
{
    Cursors.clear();
}

VCursorStack& GetCursorStack()
{
    static VCursorStack stack;
    return stack;
}

void PushCursor(Qt::CursorShape cursor)
{
    GetCursorStack().Push(cursor);
}

void PopCursor()
{
    GetCursorStack().Pop();
}

VWaitCursor::VWaitCursor(bool show) : Waiting(show)
{
    Previous = show ? SetShownCursor(QCursor(Qt::WaitCursor)) : GetShownCursor();
}

VWaitCursor::~VWaitCursor()
{
    Restore();
}

void VWaitCursor::Restore()
{
    SetShownCursor(Previous);
    Waiting = false;
}

} // namespace Ostrolux
