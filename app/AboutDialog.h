#pragma once

// The About box: the product name and version with the version of the help file found beside the
// program, the copyright and trademark texts of the running program's version block, the maker's
// address, and two links (the web site, a mail to support) opened through the URL seam. Modal; the
// texts are filled each time the box is shown. UI thread only.

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

namespace Ostrolux
{

class TAboutDialog : public QDialog
{
    Q_OBJECT

public:
    static constexpr int ClientWidth = 522;
    static constexpr int ClientHeight = 331;
    static const wchar_t WebsiteUrl[];
    static const wchar_t WebsiteText[];

    explicit TAboutDialog(QWidget* owner);

    QLabel* Image1 = nullptr;
    QFrame* pnlAboutBackbround = nullptr;
    QLabel* lblProductVersion = nullptr;
    QLabel* lblCopyright = nullptr;
    QLabel* lblTrademark = nullptr;
    QLabel* lblAddress = nullptr;
    QLabel* lblWebsite = nullptr;
    QLabel* lblSupport = nullptr;
    QFrame* Panel1 = nullptr;
    QPushButton* btnOk = nullptr;

public slots:
    void FormShow();
    void btnOkClick();
    void lblWebsiteClick();
    void lblSupportClick();
    void lblWebsiteMouseEnter();
    void lblSupportMouseEnter();
    void lblWebsiteMouseLeave();
    void lblSupportMouseLeave();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OpenLink(const std::wstring& url);
    static void SetLinkColour(QLabel* label, bool hot);
};

} // namespace Ostrolux
