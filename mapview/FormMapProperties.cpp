/*
 * Dialog that chooses between a map file and a WMS server for the map view. SetMapSettings keeps
 * pointers to the caller's map, file name and flag and works on a copy, WorkingMap; only
 * btnOkClick writes back into them, so Cancel leaves them unchanged. Server capabilities arrive
 * asynchronously: RequestServerInfo starts a request and sets IsContactingServer,
 * OnServerInfoReceived rebuilds the layer tree, and CancelRequest drops the completion handler
 * before cancelling. Tree items point into WorkingMap's layers, so the tree is cleared before each
 * request and rebuilt afterwards. ShowFormMapProperties is the entry point: construct,
 * SetMapSettings, exec.
 */
#include "mapview/FormMapProperties.h"

#include "foundation/files/FileSystem.h"
#include "foundation/text/Encoding.h"
#include "foundation/text/Strings.h"
#include "toolkit/dialogs/FileDialog.h"
#include "toolkit/dialogs/MessageBox.h"
#include "toolkit/help/HelpFile.h"
#include "wms/WMSServerInfo.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

namespace Ostrolux
{

namespace
{

QString ToQ(const std::wstring& text)
{
    return QString::fromStdWString(text);
}

// The six 16 x 16 images of the dialog.
std::array<QIcon, 6> MakeCheckboxImages()
{
    // Indexes used: 1 and 2 are the unchecked and checked layer boxes, 3 is the blank idle refresh
    // image, 4 the stop cross shown while contacting, and 5 the arrows shown when the file choice
    // is active.
    std::array<QIcon, 6> icons;
    for (int i = 0; i < 6; ++i)
    {
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        const QColor grey(110, 110, 110);
        switch (i)
        {
        case 0:
            painter.setPen(grey);
            painter.drawRect(2, 2, 11, 11);
            break;
        case 1:
        case 2:
            painter.setPen(QColor(140, 140, 140));
            painter.setBrush(QColor(244, 244, 244));
            painter.drawRect(2, 2, 11, 11);
            if (i == 2)
            {
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setPen(QPen(grey, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                painter.drawPolyline(QPolygonF({QPointF(4.5, 8), QPointF(7, 10.5), QPointF(11.5, 5)}));
            }
            break;
        case 4:
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(grey, 2, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(QPointF(4, 4), QPointF(12, 12));
            painter.drawLine(QPointF(12, 4), QPointF(4, 12));
            break;
        case 5:
        {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(grey, 1));
            painter.drawEllipse(QRectF(0.5, 0.5, 15, 15));
            painter.setPen(QPen(QColor(40, 120, 40), 1.6, Qt::SolidLine, Qt::RoundCap));
            // Qt arc angles are in sixteenths of a degree; the two 150-degree arcs leave gaps for
            // the arrow heads.
            painter.drawArc(QRectF(4, 4, 8, 8), 30 * 16, 150 * 16);
            painter.drawArc(QRectF(4, 4, 8, 8), 210 * 16, 150 * 16);
            painter.setBrush(QColor(40, 120, 40));
            painter.drawPolygon(QPolygonF({QPointF(12.5, 5), QPointF(12.5, 9), QPointF(9, 7)}));
            painter.drawPolygon(QPolygonF({QPointF(3.5, 11), QPointF(3.5, 7), QPointF(7, 9)}));
            break;
        }
        default:
            break;
        }
        painter.end();
        icons[i] = QIcon(pixmap);
    }
    return icons;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& caption)
{
    auto* label = new QLabel(caption, parent);
    label->setObjectName(name);
    return label;
}

// A button at least as large as the documents' size, larger when its caption needs it.
QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption, QSize size)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setMinimumSize(size);
    // With auto-default off, Enter triggers only OK, the one default button.
    button->setAutoDefault(false);
    return button;
}

// The controls of the WMS choice stand in from the radio buttons by this much.
constexpr int Indent = 17;

} // namespace

// Builds, lays out and connects the controls; until SetMapSettings and FormShow run, the first
// default server is shown.
TFormMapProperties::TFormMapProperties(QWidget* owner) : QDialog(owner), ShowHelp(ShowHelpTopic)
{
    setObjectName("FormMapProperties");
    setWindowTitle("Map Settings");
    QFont small = font();
    small.setPointSize(8);
    setFont(small);
    imglstCheckboxes = MakeCheckboxImages();

    radioMapFile = new QRadioButton("Map and waypoint file", this);
    radioMapFile->setObjectName("radioMapFile");
    txtMapFileLocation = new QLineEdit(this);
    txtMapFileLocation->setObjectName("txtMapFileLocation");
    btnBrowse = MakeButton(this, "btnBrowse", "Browse...", QSize(75, 25));

    radioWmsMap = new QRadioButton("WMS (Web Map Service) map", this);
    radioWmsMap->setObjectName("radioWmsMap");
    // This is only the initial state; FormShow checks the button that matches the caller's flag.
    radioWmsMap->setChecked(true);
    lblServerName = MakeLabel(this, "lblServerName", "Name:");
    cboServerName = new QComboBox(this);
    cboServerName->setObjectName("cboServerName");
    lblURL = MakeLabel(this, "lblURL", "URL:");
    txtServerURL = new QLineEdit(this);
    txtServerURL->setObjectName("txtServerURL");
    // The URL box is disabled, so it only shows the chosen server's URL; btnOkClick still reads
    // it.
    txtServerURL->setEnabled(false);
    lblServerInfo = MakeLabel(this, "lblServerInfo", "Unable to contact server");
    lblServerInfo->setStyleSheet("color: red");
    lblServerInfo->hide();
    btnRefreshServer = MakeButton(this, "btnRefreshServer", "Refresh Server Info", QSize(156, 25));
    lblLayers = MakeLabel(this, "lblLayers", "Layers:");
    treeLayers = new QTreeWidget(this);
    treeLayers->setObjectName("treeLayers");
    treeLayers->setMinimumSize(366, 169);
    treeLayers->setIndentation(19);
    treeLayers->setHeaderHidden(true);
    // Floats over the tree, outside the layout (PlaceLoadingMessage).
    pnlLoadingMsg = new QLabel("Contacting server to load layers, please wait...", this);
    pnlLoadingMsg->setObjectName("pnlLoadingMsg");
    pnlLoadingMsg->setAlignment(Qt::AlignCenter);
    pnlLoadingMsg->setFrameStyle(QFrame::Panel | QFrame::Raised);
    pnlLoadingMsg->setAutoFillBackground(true);
    pnlLoadingMsg->setContentsMargins(8, 0, 8, 0);
    pnlLoadingMsg->hide();
    lblCRS = MakeLabel(this, "lblCRS", "CRS:");
    lblFees = MakeLabel(this, "lblFees", "Fees:");
    lblAccessConstraints = MakeLabel(this, "lblAccessConstraints", "Access Constraints:");
    // A server's long texts do not widen the dialog: their labels show what fits, and the whole
    // text in their tooltips.
    for (QLabel* label : {lblCRS, lblFees, lblAccessConstraints})
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    btnOk = MakeButton(this, "btnOk", "OK", QSize(75, 25));
    btnOk->setDefault(true);
    btnCancel = MakeButton(this, "btnCancel", "Cancel", QSize(75, 25));
    btnHelp = MakeButton(this, "btnHelp", "Help", QSize(75, 25));
    LayOut();

    connect(radioMapFile, &QRadioButton::clicked, this, &TFormMapProperties::radioMapClick);
    connect(radioWmsMap, &QRadioButton::clicked, this, &TFormMapProperties::radioMapClick);
    connect(btnBrowse, &QPushButton::clicked, this, &TFormMapProperties::btnBrowseClick);
    // The user's choice only: FormShow selects the map's entry without a request.
    connect(cboServerName, &QComboBox::activated, this, &TFormMapProperties::cboServerNameChange);
    connect(btnRefreshServer, &QPushButton::clicked, this, &TFormMapProperties::btnRefreshServerClick);
    connect(btnOk, &QPushButton::clicked, this, &TFormMapProperties::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnHelp, &QPushButton::clicked, this, &TFormMapProperties::btnHelpClick);

    // The first entry is used directly, so the default server list must not be empty.
    const VWMSServerList& servers = GetDefaultWmsServers();
    for (const VWMSServerInfo& server : servers)
        cboServerName->addItem(ToQ(server.Name));
    cboServerName->setCurrentIndex(0);
    txtServerURL->setText(ToQ(servers.front().Url));
    lblURL->setToolTip(ToQ(servers.front().Url));
    SetRefreshImage(3);
}

void TFormMapProperties::LayOut()
{
    auto* fileRow = new QHBoxLayout;
    fileRow->setContentsMargins(Indent, 0, 0, 0);
    fileRow->addWidget(txtMapFileLocation, 1);
    fileRow->addWidget(btnBrowse);

    // The labels take the width their captions need, the boxes the rest.
    auto* server = new QGridLayout;
    server->setContentsMargins(Indent, 0, 0, 0);
    // Column 1, the boxes, takes all extra width.
    server->setColumnStretch(1, 1);
    server->addWidget(lblServerName, 0, 0);
    server->addWidget(cboServerName, 0, 1);
    server->addWidget(lblURL, 1, 0);
    server->addWidget(txtServerURL, 1, 1);

    auto* refreshRow = new QHBoxLayout;
    refreshRow->setContentsMargins(Indent, 0, 0, 0);
    refreshRow->addWidget(lblServerInfo);
    refreshRow->addStretch(1);
    refreshRow->addWidget(btnRefreshServer);

    auto* details = new QVBoxLayout;
    details->setContentsMargins(Indent, 0, 0, 0);
    details->setSpacing(2);
    details->addWidget(lblLayers);
    details->addWidget(treeLayers, 1);
    details->addSpacing(6);
    for (QLabel* label : {lblCRS, lblFees, lblAccessConstraints})
        details->addWidget(label);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton* button : {btnOk, btnCancel, btnHelp})
        buttons->addWidget(button);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 5, 7);
    layout->setSpacing(6);
    layout->addWidget(radioMapFile);
    layout->addLayout(fileRow);
    layout->addSpacing(6);
    layout->addWidget(radioWmsMap);
    layout->addLayout(server);
    layout->addLayout(refreshRow);
    layout->addLayout(details, 1);
    layout->addLayout(buttons);
    // The documents' 396 x 443 pixels, or what the texts need at a larger font; not resizable.
    setFixedSize(layout->totalSizeHint().expandedTo(QSize(396, 443)));
}

void TFormMapProperties::PlaceLoadingMessage()
{
    // The panel is at least 289 x 25 and centred on the tree. The tree's geometry is only set
    // after layout, so this runs on show and again before each request.
    const QSize size(std::max(289, pnlLoadingMsg->sizeHint().width()),
                     std::max(25, pnlLoadingMsg->sizeHint().height()));
    const QRect tree = treeLayers->geometry();
    pnlLoadingMsg->setGeometry(
        QRect(QPoint(tree.center().x() - size.width() / 2, tree.center().y() - size.height() / 2), size));
    // Raising keeps the panel above the tree even though it is not in a layout.
    pnlLoadingMsg->raise();
}

TFormMapProperties::~TFormMapProperties()
{
    // The pending request's handler captures this dialog, so it is dropped before the dialog goes
    // away.
    if (WorkingMap)
        CancelRequest();
    WorkingMap.reset();
    SavedVisibleLayers.clear();
    // The caller owns these objects; the dialog only forgets its pointers.
    Map = nullptr;
    MapFileName = nullptr;
    WmsMapActive = nullptr;
}

void TFormMapProperties::SetMapSettings(std::unique_ptr<VWMSMap>& map, std::wstring& mapFileName,
                                        bool& wmsMapActive)
{
    Map = &map;
    MapFileName = &mapFileName;
    WmsMapActive = &wmsMapActive;
    // An earlier WorkingMap's request still holds this dialog's handler.
    if (WorkingMap)
        CancelRequest();
    // Edits go to this copy only; the caller's map changes only when OK hands the copy over.
    WorkingMap = map ? std::make_unique<VWMSMap>(*map) : std::make_unique<VWMSMap>();
    UpdateControls();
}

void TFormMapProperties::SetRefreshImage(int index)
{
    RefreshImage = index;
    btnRefreshServer->setIcon(imglstCheckboxes[index]);
}

void TFormMapProperties::CancelRequest()
{
    // The handler registered by RequestServerInfo is removed before the request is cancelled.
    WorkingMap->ClearCallbacks();
    WorkingMap->CancelCapabilitiesRequest();
}

void TFormMapProperties::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    PlaceLoadingMessage();
    // Spontaneous show events come from the window system, for example on restore; only a show
    // from exec resets the controls from the caller's settings.
    if (!event->spontaneous())
        FormShow();
}

void TFormMapProperties::FormShow()
{
    if (!WorkingMap)
        return;
    const VWMSServerList& servers = GetDefaultWmsServers();
    for (int i = 0; i < servers.Count(); ++i)
    {
        // Matches by name; if no default server matches, the combo keeps its current entry while
        // the URL box shows the map's own URL.
        if (servers[i].Name == WorkingMap->GetName())
        {
            cboServerName->setCurrentIndex(i);
            break;
        }
    }
    txtServerURL->setText(ToQ(WorkingMap->GetUrl()));
    lblURL->setToolTip(ToQ(WorkingMap->GetUrl()));
    txtMapFileLocation->setText(ToQ(*MapFileName));
    txtMapFileLocation->setToolTip(ToQ(*MapFileName));
    // Checking a button programmatically clicks nothing: the click handler runs here.
    QRadioButton* choice = *WmsMapActive ? radioWmsMap : radioMapFile;
    if (!choice->isChecked())
    {
        choice->setChecked(true);
        // radioMapClick refreshes the controls and, for the WMS choice with an empty tree, starts
        // a request.
        radioMapClick();
    }
}

void TFormMapProperties::UpdateControls()
{
    btnRefreshServer->setText("Refresh Server Info");
    SetRefreshImage(3);

    const auto setLabel = [](QLabel* label, const std::wstring& text)
    {
        label->setText(ToQ(text));
        label->setToolTip(ToQ(text));
    };
    setLabel(lblFees, L"Fees: " + WorkingMap->GetFees());
    setLabel(lblAccessConstraints, L"Access constraints: " + WorkingMap->GetAccessConstraints());
    setLabel(lblCRS, L"CRS: " + WorkingMap->GetCrsText());

    const bool file = radioMapFile->isChecked();
    const bool wms = radioWmsMap->isChecked();
    txtMapFileLocation->setEnabled(file);
    btnBrowse->setEnabled(file);
    for (QWidget* control :
         std::initializer_list<QWidget*>{cboServerName, btnRefreshServer, treeLayers, lblCRS, lblFees,
                                         lblAccessConstraints, lblServerName, lblURL, lblServerInfo})
        control->setEnabled(wms);
    if (file && RefreshImage != 4)
        SetRefreshImage(5);

    // Painting is off while the tree is rebuilt, so it repaints once instead of once per item.
    treeLayers->setUpdatesEnabled(false);
    treeLayers->clear();
    // Layers are shown, and OK enabled, only when no request is in flight and the last reply left
    // no errors; otherwise OK keeps whatever state it had.
    if (!IsContactingServer && WorkingMap->GetErrors().empty())
    {
        for (VWMSLayer& layer : WorkingMap->GetLayers())
            AddLayerNode(nullptr, layer);
        btnOk->setEnabled(true);
    }
    treeLayers->expandAll();
    treeLayers->setUpdatesEnabled(true);
}

void TFormMapProperties::AddLayerNode(QTreeWidgetItem* parent, VWMSLayer& layer)
{
    auto* node = parent != nullptr ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(treeLayers);
    node->setText(0, ToQ(layer.Title));
    // The item keeps the layer's address inside WorkingMap; SetLayerNodeVisible reads it back, and
    // it is valid only until those layers change.
    node->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(&layer)));
    // Image 2 is the checked box and image 1 the unchecked one.
    node->setIcon(0, imglstCheckboxes[layer.Visible ? 2 : 1]);
    for (VWMSLayer& child : layer.Children)
        AddLayerNode(node, child);
}

void TFormMapProperties::SetLayerNodeVisible(QTreeWidgetItem* node, bool visible)
{
    if (node == nullptr)
        return;
    // This reads back the address that AddLayerNode stored.
    auto* layer = reinterpret_cast<VWMSLayer*>(node->data(0, Qt::UserRole).value<quintptr>());
    if (layer != nullptr)
        layer->SetVisible(visible);
}

void TFormMapProperties::RequestServerInfo(bool keepVisibleLayers)
{
    PlaceLoadingMessage();
    pnlLoadingMsg->show();
    lblServerInfo->hide();
    // OK stays disabled until a reply arrives or the request is stopped.
    btnOk->setEnabled(false);
    treeLayers->clear();
    IsContactingServer = true;
    btnRefreshServer->setText("Stop Contacting Server");
    SetRefreshImage(4);
    // On a refresh, the visible layer names are saved so the reply can restore them; a change of
    // server clears them first.
    if (keepVisibleLayers)
        SavedVisibleLayers = WorkingMap->GetVisibleLayerNames();
    // The handler captures this dialog; CancelRequest and handing the map over on OK both clear
    // it.
    WorkingMap->RequestCapabilities([this](bool success) { OnServerInfoReceived(success); });
}

void TFormMapProperties::OnServerInfoReceived(bool success)
{
    IsContactingServer = false;
    // Saved names are applied only to a successful reply.
    if (success && !SavedVisibleLayers.empty())
        WorkingMap->SetVisibleLayers(SavedVisibleLayers);
    UpdateControls();
    // This runs after UpdateControls on purpose: UpdateControls still sees the errors and leaves
    // the tree empty, and ShowServerStatus clears them afterwards.
    ShowServerStatus();
}

void TFormMapProperties::ShowServerStatus()
{
    pnlLoadingMsg->hide();
    if (!WorkingMap->GetErrors().empty())
    {
        lblServerInfo->show();
        // The map in use can still be confirmed when its own server does not answer.
        btnOk->setEnabled(Map != nullptr && *Map && WorkingMap->GetServiceName() == (*Map)->GetServiceName());
        // Cleared so the next UpdateControls can show the layers again.
        WorkingMap->ClearErrors();
    }
    else
    {
        lblServerInfo->hide();
    }
}

void TFormMapProperties::cboServerNameChange(int index)
{
    const VWMSServerList& servers = GetDefaultWmsServers();
    if (index < 0 || index >= servers.Count())
        return;
    const VWMSServerInfo& entry = servers[index];
    txtServerURL->setText(ToQ(entry.Url));
    lblURL->setToolTip(ToQ(entry.Url));
    // The chosen server's details replace the working map's; default layers apply instead of any
    // saved visible layers.
    WorkingMap->ApplyServerInfo(entry);
    SavedVisibleLayers.clear();
    WorkingMap->SetApplyDefaultLayers(true);
    RequestServerInfo(false);
}

void TFormMapProperties::btnRefreshServerClick()
{
    if (!IsContactingServer)
    {
        RequestServerInfo(true);
        return;
    }
    // A second click on the same button stops the request in flight.
    CancelRequest();
    // Still contacting: the tree stays empty and OK disabled until the next request or choice.
    UpdateControls();
    IsContactingServer = false;
    pnlLoadingMsg->hide();
}

void TFormMapProperties::radioMapClick()
{
    UpdateControls();
    // Choosing the file stops a request in flight.
    if (radioMapFile->isChecked() && IsContactingServer)
    {
        CancelRequest();
        IsContactingServer = false;
        pnlLoadingMsg->hide();
        // The map-file choice can be confirmed.
        UpdateControls();
    }
    else if (radioWmsMap->isChecked() && treeLayers->topLevelItemCount() == 0)
    {
        // The tree is empty on the first WMS choice or after a stopped or failed request.
        RequestServerInfo(true);
    }
}

void TFormMapProperties::btnBrowseClick()
{
    VFileDialogRequest request;
    request.Owner = this;
    request.Mode = VFileDialogMode::OpenFile;
    request.Filters = {L"All map files(*.mif, *.txt, *.shp) (*.shp *.mif *.txt)",
                       L"ESRI Shape files(*.shp) (*.shp)", L"MapInfo interchange forrmat(*.mif) (*.mif)",
                       L"Waypoint list(*.txt) (*.txt)"};
    // Without a folder in the box, the dialog opens where the last map file was chosen.
    request.RecentFolderKey = L"Map file";
    const std::wstring text = txtMapFileLocation->text().toStdWString();
    // Only '/' is searched; text without one leaves Folder empty, so the recent folder applies.
    const size_t slash = text.rfind(L'/');
    if (slash != std::wstring::npos)
        request.Folder = text.substr(0, slash + 1);
    const std::vector<std::wstring> chosen = ShowFileDialog(request);
    if (chosen.empty())
        return;
    txtMapFileLocation->setText(ToQ(chosen.front()));
    txtMapFileLocation->setToolTip(ToQ(chosen.front()));
}

bool TFormMapProperties::HasMapFileExtension() const
{
    // The comparison is case-insensitive: "Roads.SHP" passes.
    const std::wstring extension = ToLower(GetFileExtension(txtMapFileLocation->text().toStdWString()));
    return extension == L"mif" || extension == L"txt" || extension == L"shp";
}

void TFormMapProperties::btnOkClick()
{
    if (radioMapFile->isChecked())
    {
        const std::wstring text = txtMapFileLocation->text().toStdWString();
        if (text.empty())
        {
            ShowMessageBox(this, VMarkupText::FromPlainText(L"Please enter a valid map file."), MB_ICONERROR,
                           L"Error");
        }
        else if (HasMapFileExtension())
        {
            *MapFileName = text;
            *WmsMapActive = false;
            accept();
        }
        else
        {
            ShowMessageBox(this,
                           VMarkupText::FromPlainText(L"Map files must have a MIF, SHP or TXT extension."),
                           MB_ICONERROR, L"Ostrolux");
        }
        return;
    }

    // The name is stored even when the URL is rejected, but only in the working copy.
    const bool validUrl = WorkingMap->SetUrl(txtServerURL->text().toStdWString());
    WorkingMap->SetName(cboServerName->currentText().toStdWString());
    if (!validUrl)
    {
        ShowMessageBox(this, VMarkupText::FromPlainText(L"Please enter a valid URL."), MB_ICONERROR,
                       L"Error");
        return;
    }
    // An unchanged map is only reactivated; the caller's object and its state stay as they are.
    if (*Map && **Map == *WorkingMap)
    {
        *WmsMapActive = true;
        accept();
        return;
    }
    // The copy goes to the caller without this dialog's completion.
    WorkingMap->ClearCallbacks();
    // This turns off the flag that cboServerNameChange set on the copy.
    WorkingMap->SetApplyDefaultLayers(false);
    *Map = std::move(WorkingMap);
    *WmsMapActive = true;
    // After the move, WorkingMap is empty, so the destructor skips CancelRequest; SaveConfig then
    // runs on the caller's map through Map.
    accept();
    (*Map)->SaveConfig();
}

void TFormMapProperties::btnHelpClick()
{
    // ShowHelp starts as ShowHelpTopic and is called only when set.
    if (ShowHelp)
        ShowHelp(this, HelpTopic);
}

void TFormMapProperties::keyPressEvent(QKeyEvent* event)
{
    // F1 is handled here instead of by QDialog.
    if (event->key() == Qt::Key_F1)
    {
        btnHelpClick();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

int ShowFormMapProperties(QWidget* owner, std::unique_ptr<VWMSMap>& map, std::wstring& mapFileName,
                          bool& wmsMapActive)
{
    TFormMapProperties dialog(owner);
    dialog.SetMapSettings(map, mapFileName, wmsMapActive);
    // Returns QDialog's accepted or rejected code; the caller's values are written only on the
    // accepted path.
    return dialog.exec();
}

} // namespace Ostrolux
