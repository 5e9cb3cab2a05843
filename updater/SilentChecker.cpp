#include "updater/SilentChecker.h"

#include "platform/MessageBus.h"
#include "toolkit/net/UpdateMessages.h"
#include "updater/Strings.h"
#include "updater/VersionArgument.h"

#include <QEventLoop>
#include <QTimer>
#include <memory>

namespace
{

// How often the wait looks at the reply and the clock; the event loop sleeps in between.
constexpr int PollIntervalMs = 10;

} // namespace

VSilentChecker::VSilentChecker(const std::wstring& versionArgument) : VersionArgument(versionArgument)
{
    Updates.RequestUpdates([this] { OnReplyReceived(); }, std::make_unique<VInstalledProducts>());
}

void VSilentChecker::OnReplyReceived()
{
    ReplyReceived = true;
}

void VSilentChecker::GetVersion(VVersion& out) const
{
    if (ProductNameFromVersionArgument(VersionArgument).empty())
        return;
    const std::wstring text = VersionArgument.substr(VersionArgument.find(L':') + 1);
    if (!text.empty())
        out = VVersion(text);
}

std::wstring VSilentChecker::GetProductName() const
{
    return ProductNameFromVersionArgument(VersionArgument);
}

void RunSilentCheck(VSilentChecker& checker)
{
    const uint32_t start = checker.TickClock();
    if (!checker.ReplyReceived)
    {
        // The reply reaches this thread through its event loop, which runs here until the reply has
        // arrived or the time is up; the unsigned difference survives a wrap of the clock.
        QEventLoop loop;
        QTimer poll;
        poll.setInterval(PollIntervalMs);
        QObject::connect(&poll, &QTimer::timeout, &loop,
                         [&]
                         {
                             if (checker.ReplyReceived ||
                                 static_cast<uint32_t>(checker.TickClock() - start) >= checker.WaitLimit)
                                 loop.quit();
                         });
        poll.start();
        loop.exec();
    }

    VVersion version;
    checker.GetVersion(version);
    const std::wstring product = checker.GetProductName();
    const int status = GetUpdateStatus(checker.Updates, product, version);
    if (status == Ostrolux::UpdateTypeNone)
        return;
    if (product == L"Quorvane")
        Platform::BroadcastMessage(Ostrolux::QuorvaneUpdatesAvailableName, 0, status);
    else if (product == L"Ostrolux")
        Platform::BroadcastMessage(Ostrolux::OstroluxUpdatesAvailableName, 0, status);
}
