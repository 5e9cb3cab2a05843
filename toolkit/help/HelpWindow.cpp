#include "toolkit/help/HelpWindow.h"

#include "foundation/text/Cp1252.h"
#include "toolkit/help/ChmFile.h"

#include <QStringDecoder>
#include <QTextDocument>
#include <utility>

namespace Ostrolux
{

namespace
{

// Help pages carry no reliable encoding: UTF-8 when the bytes are UTF-8, else Windows-1252, which
// help compilers wrote.
QString DecodePage(const std::string& bytes)
{
    // A UTF-8 decode that reports an error means the bytes are not UTF-8, and the page is decoded
    // again as Windows-1252.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (!utf8.hasError())
        return text;
    return QString::fromStdWString(AnsiToWide(bytes));
}

} // namespace

const QString THelpWindow::Scheme = QStringLiteral("chm");

THelpWindow::THelpWindow()
{
    setObjectName(QStringLiteral("HelpWindow"));
    // Closing only hides the window, so the one instance survives with its size and place.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // Clicked links go to OpenLink instead of being followed by the browser.
    setOpenLinks(false);
    resize(800, 600);
    connect(this, &QTextBrowser::anchorClicked, this, &THelpWindow::OpenLink);
}

QUrl THelpWindow::TopicUrl(const std::string& path, const std::string& anchor) const
{
    QUrl url;
    url.setScheme(Scheme);
    // Generation 3 gives host "file3", so the same path in a newly shown file gets an address
    // different from the earlier one.
    url.setHost(QStringLiteral("file%1").arg(Generation));
    url.setPath(QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size())), QUrl::DecodedMode);
    if (!anchor.empty())
        url.setFragment(QString::fromUtf8(anchor.data(), static_cast<qsizetype>(anchor.size())),
                        QUrl::DecodedMode);
    return url;
}

void THelpWindow::ShowTopic(std::shared_ptr<const VChmFile> file, const std::string& path,
                            const std::string& anchor)
{
    File = std::move(file);
    // Incremented before the address is built, so the new topic's address carries the new file's
    // number.
    ++Generation;
    show();
    setSource(TopicUrl(path, anchor));
    raise();
    activateWindow();
}

QVariant THelpWindow::loadResource(int type, const QUrl& name)
{
    // A null answer would let the document read the address from the disk itself; an empty one
    // stands for "not there".
    const QVariant nothing = QByteArray();
    const QUrl url = name.isRelative() ? source().resolved(name) : name;
    // Any other scheme, for example http or file, gets the empty answer and so loads nothing.
    if (File == nullptr || url.scheme() != Scheme)
        return nothing;
    const std::optional<std::string> bytes = File->ReadObject(url.path(QUrl::FullyDecoded).toStdString());
    if (!bytes)
        return nothing;
    // Pages and style sheets are decoded to text; images and other objects go back as raw bytes.
    if (type == QTextDocument::HtmlResource || type == QTextDocument::StyleSheetResource)
        return DecodePage(*bytes);
    return QByteArray(bytes->data(), static_cast<qsizetype>(bytes->size()));
}

void THelpWindow::OpenLink(const QUrl& link)
{
    const QUrl url = link.isRelative() ? source().resolved(link) : link;
    // A link to another scheme or to an object the file lacks is ignored, so the current page
    // stays.
    if (url.scheme() == Scheme && File != nullptr &&
        File->ReadObject(url.path(QUrl::FullyDecoded).toStdString()))
        setSource(url);
}

} // namespace Ostrolux
