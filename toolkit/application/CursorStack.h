#pragma once

// Changing the mouse cursor for a while and putting the previous one back. The cursor showing is the
// application's override cursor (QGuiApplication::overrideCursor), or none when no override is set:
// a cursor set here replaces the override cursor showing, and putting back "none" removes it.
// UI thread only; nothing here takes a lock.

#include <QCursor>
#include <deque>
#include <optional>

namespace Ostrolux
{

// A cursor that was showing: the override cursor, or nullopt for none.
using VShownCursor = std::optional<QCursor>;

// The cursor showing now.
VShownCursor GetShownCursor();
// Shows the cursor (nullopt removes the override cursor) and returns the one that was showing.
VShownCursor SetShownCursor(const VShownCursor& cursor);

// Remembers, for each push, the cursor it replaced; the last push is on top.
class VCursorStack
{
public:
    VCursorStack() = default;
    VCursorStack(const VCursorStack&) = delete;
    VCursorStack& operator=(const VCursorStack&) = delete;
    // Forgets the remembered cursors; the cursor showing stays.
    ~VCursorStack() = default;

    // Shows the cursor and remembers the one it replaces.
    void Push(Qt::CursorShape cursor);
    // Shows the cursor remembered last and forgets it. An empty stack changes nothing.
    void Pop();
    // Forgets every remembered cursor without changing the cursor showing.
    void Clear();
    bool IsEmpty() const { return Cursors.empty(); }

private:
    std::deque<VShownCursor> Cursors;
};

// The process-wide stack, and Push and Pop on it. Callers pair every push with one pop on every
// path, exceptions included; the message boxes push the arrow so that they can be answered while
// the program shows a busy cursor.
VCursorStack& GetCursorStack();
void PushCursor(Qt::CursorShape cursor);
void PopCursor();

// The wait cursor for the lifetime of a local object.
class VWaitCursor
{
public:
    // show: shows the wait cursor, remembering the one showing. Otherwise only remembers the cursor
    // showing, so that destruction puts it back.
    explicit VWaitCursor(bool show = true);
    // Restore.
    ~VWaitCursor();
    VWaitCursor(const VWaitCursor&) = delete;
    VWaitCursor& operator=(const VWaitCursor&) = delete;

    // Shows the remembered cursor, whether or not this object changed it (again on destruction).
    void Restore();
    // True while the wait cursor that this object set is meant to show.
    bool IsWaiting() const { return Waiting; }

private:
    VShownCursor Previous;
    bool Waiting = false;
};

} // namespace Ostrolux
