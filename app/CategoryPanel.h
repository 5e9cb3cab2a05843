#pragma once

// The filter panel's containers: a category panel is a header button over a body that the header
// folds away and opens again; the group is a scroll area holding a column of them, top to bottom.
// The panels keep their given heights (header included) while open; Qt layouts place the controls
// on each body. UI thread only.

#include <QScrollArea>
#include <QWidget>
#include <vector>

class QToolButton;
class QVBoxLayout;

namespace Ostrolux
{

class TCategoryPanel : public QWidget
{
    Q_OBJECT

public:
    static constexpr int HeaderHeight = 24;

    // height: of the whole panel while open, header included.
    TCategoryPanel(const QString& caption, int height, QWidget* parent = nullptr);

    QToolButton* Header = nullptr;
    // The surface that holds the panel's controls.
    QWidget* Body = nullptr;

    bool IsCollapsed() const { return Collapsed; }
    void SetCollapsed(bool collapsed);
    int ExpandedHeight() const { return PanelHeight; }

signals:
    // The panel was opened by its header or by SetCollapsed(false).
    void Expanded();

private:
    int PanelHeight;
    bool Collapsed = false;
};

class TCategoryPanelGroup : public QScrollArea
{
    Q_OBJECT

public:
    explicit TCategoryPanelGroup(QWidget* parent = nullptr);

    // Appends the panel under the others.
    void AddPanel(TCategoryPanel* panel);
    const std::vector<TCategoryPanel*>& Panels() const { return PanelList; }

signals:
    void Resized();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* Column = nullptr;
    QVBoxLayout* ColumnLayout = nullptr;
    std::vector<TCategoryPanel*> PanelList;
};

} // namespace Ostrolux
