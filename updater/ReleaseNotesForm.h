#pragma once

// The release notes of an update item: the file (label mark-up, "releasenotes.txt") is downloaded,
// waited for at most 5 s, and shown in a dialog sized to the text, at most two thirds of the screen
// high and scrolling when the text is longer. A file that has not arrived by then (or arrived empty)
// leaves "There was an error downloading the release notes."; one that arrives while the dialog is
// open replaces that text in place.

#include <QDialog>
#include <cstdint>
#include <memory>
#include <string>

class QPushButton;
class QScrollArea;
class TButtonBar;
class VAsyncDownload;

namespace Ostrolux
{
class VFormatLabel;
}

// The dialog's client size for a text of the preferred size (VFormatLabel::GetPreferredSize) above a
// button bar of that height on a screen of that height; Scrolls when the text does not fit.
struct VNotesFit
{
    int ClientWidth = 0;
    int ClientHeight = 0;
    int NeededHeight = 0;
    bool Scrolls = false;
};
VNotesFit FitReleaseNotes(int textWidth, int textHeight, int buttonBarHeight, int screenHeight);

class TReleaseNotesForm : public QDialog
{
    Q_OBJECT

public:
    static constexpr uint32_t WaitMilliseconds = 5000;

    explicit TReleaseNotesForm(QWidget* owner = nullptr);
    // Stops a running download.
    ~TReleaseNotesForm() override;

    // Downloads the notes, waits for them, sizes the dialog and shows it modally; returns when it
    // has been closed.
    void ShowNotes(const std::wstring& url);

    // The steps of ShowNotes, for the tests: the download and its wait, then the sizing (the modal
    // loop left out).
    void DownloadNotes(const std::wstring& url);
    void FitToNotes();

    TButtonBar* pnlButtons;
    QPushButton* btnCancel;
    QScrollArea* scrollNotes;
    Ostrolux::VFormatLabel* lblReleaseNotes;

protected:
    // Lays the text out again whenever the scroll box's viewport changes its size.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnNotesDownloaded();
    void FitAndShowModal();
    // Lays the label out for the scroll box's width.
    void LayoutNotes();

    std::unique_ptr<VAsyncDownload> Download;
    bool NotesReceived = true;
    QWidget* NotesPage;
};
