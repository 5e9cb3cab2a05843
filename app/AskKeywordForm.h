#pragma once

// The small modal dialog in which the user types one keyword of the file filter. It refuses an empty
// keyword itself; blanks are kept as typed. Cancel and the close box end it without touching Keyword;
// Escape does nothing. The caller places it and reads Keyword after an OK. UI thread only.

#include <QDialog>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace Ostrolux
{

class TFormAskKeyword : public QDialog
{
    Q_OBJECT

public:
    static constexpr int ClientWidth = 404;
    static constexpr int ClientHeight = 72;

    explicit TFormAskKeyword(QWidget* owner);

    // The edit shows it when the dialog is shown.
    void SetKeyword(const std::wstring& keyword) { Keyword = keyword; }
    // The edit's text after an OK; else what SetKeyword gave.
    const std::wstring& GetKeyword() const { return Keyword; }

    QLabel* lblKeyword = nullptr;
    QLineEdit* txtKeyword = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

public slots:
    void btnOkClick();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FormShow();

    std::wstring Keyword;
};

} // namespace Ostrolux
