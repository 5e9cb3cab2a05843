#pragma once

// The modal "Map Settings" dialog: the map page's background is either a vector map file or a WMS map
// from the built-in server list, whose layers and service details it shows. It edits a working copy of
// the caller's WMS map, so that server requests and layer changes touch the map in use only on OK.
//
// On OK the caller's flag tells the choice; for a map file the caller's name holds the file; for a WMS
// map the caller's pointer holds the old map when nothing changed, else the former working copy
// (already saved). After Cancel nothing of the caller's has changed. UI thread only.

#include "wms/WMSMap.h"

#include <QDialog>
#include <QIcon>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace Ostrolux
{

class TFormMapProperties : public QDialog
{
    Q_OBJECT

public:
    static constexpr const wchar_t* HelpTopic = L"/Ostrolux_Window/Dialog_Boxes/Map_Settings_dialog_box.htm";

    explicit TFormMapProperties(QWidget* owner);
    // Stops the working copy's request (its completion never comes) and deletes a copy not handed over.
    ~TFormMapProperties() override;

    // Binds the caller's three values and makes the working copy of the map.
    void SetMapSettings(std::unique_ptr<VWMSMap>& map, std::wstring& mapFileName, bool& wmsMapActive);
    VWMSMap* GetWorkingMap() const { return WorkingMap.get(); }
    // Shows or hides the layer held by the node (nothing for a node without one).
    void SetLayerNodeVisible(QTreeWidgetItem* node, bool visible);

    // Shows a help topic; ShowHelpTopic unless tests replace it.
    std::function<void(QWidget* owner, const std::wstring& topic)> ShowHelp;

    // ---- Controls (named as the documents name them)

    QRadioButton* radioMapFile = nullptr;
    QLineEdit* txtMapFileLocation = nullptr;
    QPushButton* btnBrowse = nullptr;
    QRadioButton* radioWmsMap = nullptr;
    QLabel* lblServerName = nullptr;
    QComboBox* cboServerName = nullptr;
    QLabel* lblURL = nullptr;
    QLineEdit* txtServerURL = nullptr;
    QLabel* lblServerInfo = nullptr;
    QPushButton* btnRefreshServer = nullptr;
    QLabel* lblLayers = nullptr;
    QTreeWidget* treeLayers = nullptr;
    QLabel* pnlLoadingMsg = nullptr;
    QLabel* lblCRS = nullptr;
    QLabel* lblFees = nullptr;
    QLabel* lblAccessConstraints = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnHelp = nullptr;
    // 0 an empty outline, 1 an unchecked box, 2 a checked box, 3 nothing, 4 a cross, 5 a refresh sign.
    std::array<QIcon, 6> imglstCheckboxes;

    // ---- State

    bool IsContactingServer = false;
    std::vector<std::wstring> SavedVisibleLayers;
    // The image of btnRefreshServer in imglstCheckboxes.
    int RefreshImage = 3;

public slots:
    void FormShow();
    void cboServerNameChange(int index);
    void btnRefreshServerClick();
    void radioMapClick();
    void btnBrowseClick();
    void btnOkClick();
    void btnHelpClick();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void UpdateControls();
    void RequestServerInfo(bool keepVisibleLayers);
    void OnServerInfoReceived(bool success);
    void ShowServerStatus();
    void AddLayerNode(QTreeWidgetItem* parent, VWMSLayer& layer);
    bool HasMapFileExtension() const;
    // Stops the working copy's request; a completion on its way is dropped, not delivered.
    void CancelRequest();
    void SetRefreshImage(int index);
    // Builds the layouts of the controls.
    void LayOut();
    // Centres the loading message over the layer tree.
    void PlaceLoadingMessage();

    std::unique_ptr<VWMSMap>* Map = nullptr;
    std::unique_ptr<VWMSMap> WorkingMap;
    std::wstring* MapFileName = nullptr;
    bool* WmsMapActive = nullptr;
};

// Shows the dialog modally over owner for the caller's three values; returns the dialog's result.
int ShowFormMapProperties(QWidget* owner, std::unique_ptr<VWMSMap>& map, std::wstring& mapFileName,
                          bool& wmsMapActive);

} // namespace Ostrolux
