#pragma once

// The window that shows the topics of a help file: one browser window for the whole program, made
// on first use, which keeps its size and place while the program runs. Pages, style sheets and
// images come from the help file alone, never from the disk or the network; a link leads to another
// topic of the file or nowhere.

#include <QTextBrowser>
#include <QUrl>
#include <memory>
#include <string>

namespace Ostrolux
{

class VChmFile;

class THelpWindow : public QTextBrowser
{
    Q_OBJECT

public:
    // The scheme of the addresses of the help file's objects: chm://<file>/<path inside it>.
    static const QString Scheme;

    THelpWindow();

    // Shows the topic (its path inside the file, beginning with '/') of the file and scrolls to the
    // anchor (empty for the top), then brings the window to the front. The caller has checked that
    // the topic is there.
    void ShowTopic(std::shared_ptr<const VChmFile> file, const std::string& path, const std::string& anchor);

    QVariant loadResource(int type, const QUrl& name) override;

private slots:
    // Shows the linked topic when the file holds it.
    void OpenLink(const QUrl& link);

private:
    // The address of an object of the shown file.
    QUrl TopicUrl(const std::string& path, const std::string& anchor) const;

    std::shared_ptr<const VChmFile> File;
    // Counts the files shown; part of the addresses, so that a page of an earlier file is loaded again.
    unsigned Generation = 0;
};

} // namespace Ostrolux
