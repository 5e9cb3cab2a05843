/*
 * Builds the keyword dialog in code at fixed pixel positions and runs its accept path. Showing the
 * dialog copies Keyword into the edit and gives the edit the focus; OK copies the edit back into
 * Keyword and accepts, but only when the text is not empty; Cancel rejects and leaves Keyword as
 * it was. Escape is swallowed in keyPressEvent, so the dialog ends only through OK, Cancel or the
 * close box.
 */
#include "app/AskKeywordForm.h"

#include "toolkit/dialogs/EditValidation.h"
#include "toolkit/dialogs/MessageBox.h"
#include "toolkit/dialogs/MessageBoxFlags.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <algorithm>

namespace Ostrolux
{

namespace
{

// The text that ShowInputError shows for the edit when OK finds the edit empty.
const wchar_t BlankKeywordMessage[] = L"Please enter a non-blank string.";

} // namespace

TFormAskKeyword::TFormAskKeyword(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                         Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("FormAskKeyword"));
    setWindowTitle(QStringLiteral("Keyword"));
    setFixedSize(ClientWidth, ClientHeight);
    QFont formFont(QStringLiteral("DejaVu Sans"));
    formFont.setPointSize(8);
    setFont(formFont);

    lblKeyword = new QLabel(QStringLiteral("Enter Keyword:"), this);
    lblKeyword->setObjectName(QStringLiteral("lblKeyword"));
    // At 10, 14, or further left when this font's caption would reach the edit.
    lblKeyword->adjustSize();
    // Example: a caption 70 pixels wide gives min(10, 15) = 10; one 80 pixels wide gives min(10,
    // 5) = 5, which keeps its right edge 4 pixels short of the edit at x 89.
    lblKeyword->move(std::min(10, 89 - 4 - lblKeyword->width()), 14);
    txtKeyword = new QLineEdit(this);
    txtKeyword->setObjectName(QStringLiteral("txtKeyword"));
    txtKeyword->setGeometry(89, 11, 307, 21);
    lblKeyword->setBuddy(txtKeyword);

    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setGeometry(241, 40, 75, 25);
    btnOk->setDefault(true);
    btnOk->setAutoDefault(true);
    connect(btnOk, &QPushButton::clicked, this, &TFormAskKeyword::btnOkClick);

    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(321, 40, 75, 25);
    btnCancel->setAutoDefault(false);
    SetButtonModalResult(btnCancel, IDCANCEL);
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
}

void TFormAskKeyword::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A spontaneous show, one that the window system sends, does not reload the edit from Keyword,
    // so text typed since the dialog opened is kept.
    if (!event->spontaneous())
        FormShow();
}

void TFormAskKeyword::FormShow()
{
    txtKeyword->setText(QString::fromStdWString(Keyword));
    txtKeyword->setFocus(Qt::OtherFocusReason);
}

void TFormAskKeyword::keyPressEvent(QKeyEvent* event)
{
    // Escape is no shortcut for Cancel here.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier)
    {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TFormAskKeyword::btnOkClick()
{
    // Only an empty text is refused. A keyword made of blanks passes and is stored exactly as
    // typed.
    if (txtKeyword->text().isEmpty())
    {
        ShowInputError(txtKeyword, BlankKeywordMessage);
        return;
    }
    Keyword = txtKeyword->text().toStdWString();
    done(QDialog::Accepted);
}

} // namespace Ostrolux
