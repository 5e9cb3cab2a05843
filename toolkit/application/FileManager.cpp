/*
 * Asks the session bus's file manager to show the files selected, and when it cannot, opens the
 * folder through LaunchUrl. InstallShowFilesHook registers this as the show-files hook.
 */
#include "toolkit/application/FileManager.h"

#include "foundation/files/NetworkShare.h"
#include "toolkit/application/UrlLauncher.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QUrl>

namespace Ostrolux
{

namespace
{

// Milliseconds a file manager has to answer before the folder opens instead.
constexpr int ShowItemsTimeoutMs = 3000;

bool ShowItemsOverSessionBus(const std::vector<std::wstring>& files)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QStringList uris;
    for (const std::wstring& file : files)
        uris.append(QUrl::fromLocalFile(QString::fromStdWString(file)).toString(QUrl::FullyEncoded));
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes the URI list and a startup id, which is left empty here.
    call << uris << QString();
    // The call blocks for up to three seconds. A timeout or a missing service comes back as an
    // error reply, so the caller falls back to opening the folder.
    const QDBusMessage reply = bus.call(call, QDBus::Block, ShowItemsTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace

void ShowFilesInFileManager(const std::wstring& folder, const std::vector<std::wstring>& files)
{
    if (folder.empty())
        return;
    // An empty file list skips the bus call and goes straight to the folder.
    if (!files.empty() && ShowItemsOverSessionBus(files))
        return;
    LaunchUrl(
        QUrl::fromLocalFile(QString::fromStdWString(folder)).toString(QUrl::FullyEncoded).toStdWString());
}

void InstallShowFilesHook()
{
    SetShowFilesHook(&ShowFilesInFileManager);
}

} // namespace Ostrolux
