// The folder picker: what it asks of the file dialog, and Qt's own dialog driven through QTest
// (cancel, and two folders chosen at once).
#include "toolkit/dialogs/FolderPicker.h"

#include "tests/support/HangGuard.h"
#include "tests/support/LogCapture.h"
#include "tests/support/LoadedMachine.h"
#include "tests/support/TempFolder.h"
#include "tests/support/UserFolders.h"
#include "tests/support/qt/FileDialogRecorder.h"
#include "tests/support/qt/ScreenGrab.h"
#include "toolkit/dialogs/FileDialog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>

#include <gtest/gtest.h>

namespace Ostrolux
{
namespace
{

using Ostrolux::Test::VFileDialogRecorder;
using Ostrolux::Test::VTempFolder;

// The picker asks for SelectFolders with its owner, and opens in DefaultFolder unless
// InitialFolder is set. With no answer left queued, the second Show gets an empty list.
TEST(FolderPicker, AsksTheFileDialogForFoldersAndReturnsItsAnswer)
{
    VFileDialogRecorder dialogs;
    dialogs.QueueAnswer({L"/data/a", L"/data/b"});
    QWidget owner;
    VFolderPicker picker;
    picker.DefaultFolder = L"/default";

    EXPECT_EQ(picker.Show(&owner), (std::vector<std::wstring>{L"/data/a", L"/data/b"}));
    // Cancelled.
    EXPECT_TRUE(picker.Show(&owner).empty());
    picker.InitialFolder = L"/initial";
    picker.Show(nullptr);

    const auto& requests = dialogs.Requests();
    // One request is recorded for each Show, cancelled ones included.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].Mode, VFileDialogMode::SelectFolders);
    EXPECT_EQ(requests[0].Owner, &owner);
    EXPECT_EQ(requests[0].Folder, L"/default");
    EXPECT_EQ(requests[2].Owner, nullptr);
    EXPECT_EQ(requests[2].Folder, L"/initial");
}

// Runs the step on the modal file dialog once it shows.
void OnDialog(std::function<void(QFileDialog&)> step)
{
    // A zero timer fires only once the event loop runs. Here that loop is the modal dialog's own,
    // started by Show, so OnDialog must be called before Show.
    QTimer::singleShot(0,
                       [step = std::move(step)]
                       {
                           auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                           if (dialog == nullptr)
                           {
                               ADD_FAILURE() << "no file dialog shows";
                               return;
                           }
                           step(*dialog);
                       });
}

// Each test gets a fresh temporary folder with three subfolders and one plain file, and the picker
// opens in it.
class FolderPickerDialog : public testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* name : {"alpha", "beta", "gamma"})
            ASSERT_EQ(mkdir(Folder.PathOf(name).c_str(), 0700), 0);
        // The plain file checks that the dialog lists folders only: the model must reach exactly
        // three rows.
        Folder.WriteFile("notes.txt", "not a folder");
        // Going through QString turns the path's UTF-8 bytes into wide characters, the same way
        // the expected paths are built below.
        Picker.InitialFolder = QString::fromStdString(Folder.Path()).toStdWString();
    }

    VTempFolder Folder;
    VFolderPicker Picker;
};

TEST_F(FolderPickerDialog, CancelGivesAnEmptyList)
{
    OnDialog(
        [](QFileDialog& dialog)
        {
            // Only Qt's own dialog has widgets that QTest can find and drive, and Directory mode
            // limits the choice to folders.
            EXPECT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog));
            EXPECT_EQ(dialog.fileMode(), QFileDialog::Directory);
            // Escape rejects the dialog, which Show reports as an empty list.
            QTest::keyClick(&dialog, Qt::Key_Escape);
        });
    EXPECT_TRUE(Picker.Show(nullptr).empty());
}

TEST_F(FolderPickerDialog, TwoFoldersComeBackInTheOrderChosen)
{
    OnDialog(
        [this](QFileDialog& dialog)
        {
            // The dialog shows its list or its detail view.
            auto* view = dialog.findChild<QAbstractItemView*>(QStringLiteral("listView"));
            // Whichever view is hidden, the other is used.
            if (view == nullptr || !view->isVisible())
                view = dialog.findChild<QAbstractItemView*>(QStringLiteral("treeView"));
            auto* model = dialog.findChild<QFileSystemModel*>();
            ASSERT_NE(view, nullptr);
            ASSERT_TRUE(view->isVisible());
            ASSERT_NE(model, nullptr);
            const QString root = QString::fromStdString(Folder.Path());
            // The folder's contents are read in the background.
            ASSERT_TRUE(QTest::qWaitFor([&] { return model->rowCount(model->index(root)) == 3; },
                                        Ostrolux::Test::LoadedMachineWaitMs))
                << "the dialog lists only the three folders";
            // The fixed size makes the saved screen grab comparable from run to run.
            dialog.resize(640, 420);
            Ostrolux::Test::SaveScreenGrab(dialog);

            const QModelIndex gamma = model->index(root + QStringLiteral("/gamma"));
            const QModelIndex alpha = model->index(root + QStringLiteral("/alpha"));
            // Clicking gamma, then Ctrl-clicking alpha, selects both with gamma chosen first. The
            // expected list below depends on that order.
            QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                              view->visualRect(gamma).center());
            QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier,
                              view->visualRect(alpha).center());
            auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
            ASSERT_NE(buttons, nullptr);
            // In this dialog the Open button is what accepts the chosen folders.
            QPushButton* choose = buttons->button(QDialogButtonBox::Open);
            ASSERT_NE(choose, nullptr);
            ASSERT_TRUE(choose->isEnabled());
            QTest::mouseClick(choose, Qt::LeftButton);
        });
    const std::vector<std::wstring> folders = Picker.Show(nullptr);
    const std::wstring root = QString::fromStdString(Folder.Path()).toStdWString();
    EXPECT_EQ(folders, (std::vector<std::wstring>{root + L"/gamma", root + L"/alpha"}));
}

// Qt's file dialog writes the folders visited into Qt's own settings. They are kept in the settings
// store's folder (its user's alone) in a file of mode 0600, never in the configuration folder, where
// Qt would make its file readable by everyone. One found open to others is narrowed; a FIFO (on which
// Qt would wait for ever) or a link there is kept aside; either is logged.
TEST_F(FolderPickerDialog, TheDialogsHistoryStaysWithTheSettingsItsUsersAlone)
{
    // The FIFO case would otherwise leave the dialog waiting for ever.
    const Ostrolux::Test::VHangGuard guard;
    const Ostrolux::Test::VTestUserFolders user;
    const std::string settings = user.RegistryFolder() + "/QtProject.conf";
    const std::string elsewhere = user.Home() + "/elsewhere.conf";
    // Qt writes the folder it last visited as a file URL, so the expected lastVisited value is
    // built the same way.
    const std::string visited = QUrl::fromLocalFile(QString::fromStdString(Folder.Path())).toString().toStdString();
    // Earlier names what is planted at the settings path before the dialog shows. Line is the
    // ending of the one log line expected, or empty when no log line is expected.
    const struct
    {
        const char* Earlier;
        std::function<void()> Plant;
        std::string Line;
    } cases[] = {
        {"nothing", [] {}, ""},
        {"a file open to others",
         [&]
         {
             // The line kept=1 checks that narrowing the mode keeps the file's content.
             std::ofstream(settings) << "[Earlier]\nkept=1\n";
             ASSERT_EQ(chmod(settings.c_str(), 0644), 0);
         },
         "] Qt's settings file " + settings +
             " was open to other users (mode 0644); it is now its owner's alone (mode 0600).\n"},
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(settings.c_str(), 0600), 0); },
         "] Qt's settings file " + settings + " was not a regular file; it was kept as " + settings +
             ".damaged-1.\n"},
        {"a link",
         [&]
         {
             std::ofstream(elsewhere) << "[Elsewhere]\n";
             ASSERT_EQ(chmod(elsewhere.c_str(), 0644), 0);
             // The link's target is open to others. It must come through unchanged, which is
             // checked after the loop.
             ASSERT_EQ(symlink(elsewhere.c_str(), settings.c_str()), 0);
         },
         "] Qt's settings file " + settings + " was not a regular file; it was kept as " + settings +
             ".damaged-2.\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Earlier);
        // The first dialog makes the folder.
        std::filesystem::remove(settings);
        c.Plant();
        // The capture starts before the dialog shows, so any log line written while Qt reads its
        // settings is caught.
        Ostrolux::Test::VLogCapture log;
        OnDialog([](QFileDialog& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); });
        EXPECT_TRUE(Picker.Show(nullptr).empty());

        struct stat status = {};
        // lstat doesn't follow links, so a link left at the path would fail the regular-file
        // check.
        ASSERT_EQ(lstat(settings.c_str(), &status), 0);
        EXPECT_TRUE(S_ISREG(status.st_mode));
        // The mask keeps the permission bits together with the setuid, setgid and sticky bits, so
        // any of those set would also fail.
        EXPECT_EQ(status.st_mode & 07777, 0600u);
        ASSERT_EQ(lstat(user.RegistryFolder().c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0700u);
        std::ifstream in(settings);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.find("lastVisited=" + visited), std::string::npos) << text;
        // Only the narrowed file keeps its earlier content. A FIFO or link kept aside leaves a new
        // file in its place.
        EXPECT_EQ(text.find("kept=1") != std::string::npos, std::string(c.Earlier) == "a file open to others")
            << text;
        // Neither of Qt's usual places for this file may hold a copy.
        for (const std::string& open : {user.ConfigHome() + "/QtProject.conf", user.Home() + "/.config/QtProject.conf"})
            EXPECT_FALSE(std::filesystem::exists(open)) << open;
        const std::string written = log.Finish();
        // Each case logs at most one settings line: exactly one when a line is expected, none for
        // "nothing".
        EXPECT_EQ(Ostrolux::Test::CountOccurrences(written, "] Qt's settings file "), c.Line.empty() ? 0u : 1u)
            << written;
        if (!c.Line.empty())
        {
            EXPECT_EQ(Ostrolux::Test::CountOccurrences(written, c.Line), 1u) << written;
        }
    }
    // The file at the end of the link still holds only what was planted.
    std::ifstream in(elsewhere);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), "[Elsewhere]\n")
        << "the link's target";
}

} // namespace
} // namespace Ostrolux
