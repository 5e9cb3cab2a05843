/*
 * Builds the collapsible panels and the scrolling column that holds them. A panel's header calls
 * SetCollapsed with the opposite state. SetCollapsed hides the body and shrinks the panel's fixed
 * height to the header's, or shows the body again, restores the full height and emits Expanded.
 * The group keeps its panels in a vertical layout that ends in a stretch, so the panels pack to
 * the top, and it reports every resize through Resized.
 */
#include "app/CategoryPanel.h"

#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace Ostrolux
{

TCategoryPanel::TCategoryPanel(const QString& caption, int height, QWidget* parent)
    : QWidget(parent), PanelHeight(height)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Header = new QToolButton(this);
    Header->setObjectName(QStringLiteral("Header"));
    Header->setText(caption);
    Header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    Header->setArrowType(Qt::DownArrow);
    Header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    Header->setFixedHeight(HeaderHeight);
    Header->setAutoRaise(false);
    QFont headerFont = Header->font();
    headerFont.setBold(true);
    Header->setFont(headerFont);
    connect(Header, &QToolButton::clicked, this, [this] { SetCollapsed(!Collapsed); });

    Body = new QWidget(this);
    Body->setObjectName(QStringLiteral("Body"));
    layout->addWidget(Header);
    layout->addWidget(Body, 1);
    setFixedHeight(PanelHeight);
}

void TCategoryPanel::SetCollapsed(bool collapsed)
{
    // Setting the current state again does nothing and emits no Expanded.
    if (collapsed == Collapsed)
        return;
    Collapsed = collapsed;
    Body->setVisible(!collapsed);
    Header->setArrowType(collapsed ? Qt::RightArrow : Qt::DownArrow);
    // Example: a panel made with height 187 becomes 24 pixels high while collapsed, which is the
    // header alone.
    setFixedHeight(collapsed ? HeaderHeight : PanelHeight);
    if (!collapsed)
        emit Expanded();
}

TCategoryPanelGroup::TCategoryPanelGroup(QWidget* parent) : QScrollArea(parent)
{
    // The column is sized to the viewport, and with horizontal scrolling off the panels take the
    // viewport's width.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Column = new QWidget;
    Column->setObjectName(QStringLiteral("Column"));
    ColumnLayout = new QVBoxLayout(Column);
    ColumnLayout->setContentsMargins(0, 0, 0, 0);
    ColumnLayout->setSpacing(1);
    // The stretch stays the last item and takes the spare height below the panels.
    ColumnLayout->addStretch(1);
    setWidget(Column);
}

void TCategoryPanelGroup::AddPanel(TCategoryPanel* panel)
{
    // Before the closing stretch.
    ColumnLayout->insertWidget(ColumnLayout->count() - 1, panel);
    PanelList.push_back(panel);
}

void TCategoryPanelGroup::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    emit Resized();
}

} // namespace Ostrolux
