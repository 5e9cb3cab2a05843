// The main window as it stands: its caption, sizes and font, and what creating it does (the program's
// path recorded; no window without the application context). The grab is saved for a person to look at.
#include "app/MainForm.h"

#include "foundation/FileSystem.h"
#include "foundation/RegKey.h"
#include "tests/support/app/TestApplicationContext.h"
#include "tests/support/qt/ScreenGrab.h"

#include <QFontInfo>
#include <QTest>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace Ostrolux
{
namespace
{

TEST(MainForm, EmptyWindowWithTheProgramsCaptionSizesAndFont)
{
    Ostrolux::Test::VTestApplicationContext app;
    TMainForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    EXPECT_EQ(form.objectName(), QStringLiteral("MainForm"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Ostrolux"));
    EXPECT_EQ(form.size(), QSize(1080, 787));
    EXPECT_EQ(form.minimumSize(), QSize(857, 722));
    const QFontInfo font(form.font());
    EXPECT_EQ(font.family(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(font.pointSize(), 8);

    const VRegKey path(HKEY_CURRENT_USER, L"Software\\Quorvane Software\\Ostrolux\\1\\Path",
                       VRegKey::ModeOpenReadOnly);
    std::wstring recorded;
    EXPECT_TRUE(path.Read(L"1.0.0", recorded, std::wstring()));
    EXPECT_EQ(recorded, GetModulePath());

    Ostrolux::Test::SaveScreenGrab(form);
}

TEST(MainForm, NeedsTheApplicationContext)
{
    try
    {
        TMainForm form;
        ADD_FAILURE() << "the window was created without a context";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "Ostrolux app not available.");
    }
}

} // namespace
} // namespace Ostrolux
