// The keyword dialog: its captions and size, the refusal of an empty keyword, blanks kept as typed,
// Cancel, the close box and Escape. A grab is saved for a person to look at.
#include "app/AskKeywordForm.h"

#include "tests/support/qt/MessageBoxRecorder.h"
#include "tests/support/qt/ScreenGrab.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace Ostrolux
{
namespace
{

class AskKeywordForm : public testing::Test
{
protected:
    // Shows the dialog with the keyword and types the text over it.
    void Show(const std::wstring& keyword, const QString& typed)
    {
        Dialog.SetKeyword(keyword);
        Dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Dialog));
        EXPECT_EQ(Dialog.txtKeyword->text(), QString::fromStdWString(keyword));
        Dialog.txtKeyword->setText(typed);
    }

    Ostrolux::Test::VMessageBoxRecorder Boxes;
    TFormAskKeyword Dialog{nullptr};
};

TEST_F(AskKeywordForm, OkRefusesAnEmptyKeywordAndKeepsBlanks)
{
    Show(L"", QString());
    EXPECT_EQ(Dialog.windowTitle(), QStringLiteral("Keyword"));
    EXPECT_EQ(Dialog.lblKeyword->text(), QStringLiteral("Enter Keyword:"));
    EXPECT_EQ(Dialog.size(), QSize(404, 72));
    EXPECT_TRUE(Dialog.btnOk->isDefault());
    Ostrolux::Test::SaveScreenGrab(Dialog, QStringLiteral("AskKeywordForm.Dialog"));

    Dialog.btnOk->click();
    ASSERT_EQ(Boxes.Calls().size(), 1u);
    EXPECT_EQ(Boxes.Calls()[0].PlainText(), L"Please enter a non-blank string.");
    EXPECT_TRUE(Dialog.isVisible());
    EXPECT_EQ(Dialog.GetKeyword(), L"");

    Dialog.txtKeyword->setText(QStringLiteral("  "));
    QTest::keyClick(Dialog.txtKeyword, Qt::Key_Return);
    EXPECT_FALSE(Dialog.isVisible());
    EXPECT_EQ(Dialog.result(), QDialog::Accepted);
    EXPECT_EQ(Dialog.GetKeyword(), L"  ");
    EXPECT_EQ(Boxes.Calls().size(), 1u);
}

TEST_F(AskKeywordForm, CancelAndTheCloseBoxEndItUntouchedAndEscapeDoesNothing)
{
    Show(L"north", QStringLiteral("south"));
    QTest::keyClick(Dialog.txtKeyword, Qt::Key_Escape);
    EXPECT_TRUE(Dialog.isVisible());
    Dialog.btnCancel->click();
    EXPECT_FALSE(Dialog.isVisible());
    EXPECT_EQ(Dialog.result(), QDialog::Rejected);
    EXPECT_EQ(Dialog.GetKeyword(), L"north");

    Show(L"north", QStringLiteral("west"));
    EXPECT_TRUE(Dialog.close());
    EXPECT_FALSE(Dialog.isVisible());
    EXPECT_EQ(Dialog.result(), QDialog::Rejected);
    EXPECT_EQ(Dialog.GetKeyword(), L"north");
    EXPECT_TRUE(Boxes.Calls().empty());
}

} // namespace
} // namespace Ostrolux
