// Kestrune with an observer, for the tests that run the install process as a program of its own: the
// program's own entry, plus a watch over its install window. What the window showed last (heading,
// detail, the Run button: shown, its caption, default) is written, one "key=value" line each, to the
// file that $OSTROLUX_PROBE_REPORT names when the program ends (its process id, at the start, to that
// name + ".pid"); while the window offers "Run", a
// screen grab goes to $OSTROLUX_PROBE_GRAB (when set) and the window is closed, as a user would after
// reading it. $OSTROLUX_PROBE_KILL_AT ("<step>:<n>", a step of the install's journal such as
// "renamed:3") has the process kill itself with SIGKILL when the install passes that step the n-th time.
#include "updater/InstallCheckpoint.h"
#include "updater/Program.h"
#include "updater/UpdateProgressForm.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPushButton>
#include <QTimer>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{

std::string& Report()
{
    static std::string report;
    return report;
}

void Observe()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
    {
        auto* form = qobject_cast<TUpdateProgressForm*>(widget);
        if (form == nullptr || !form->isVisible() || form->GetEngine() == nullptr)
            continue;
        std::wstring heading, detail;
        form->GetEngine()->GetStatusTexts(heading, detail);
        Report() = "heading=" + QString::fromStdWString(heading).toStdString() + "\n" +
                   "detail=" + QString::fromStdWString(detail).toStdString() + "\n" + "run=" +
                   (form->btnRunQuorvane->isVisible() ? form->btnRunQuorvane->text().toStdString() : "") +
                   "\n" + "default=" + (form->btnRunQuorvane->isDefault() ? "1" : "0") + "\n";
        if (form->btnRunQuorvane->isVisible())
        {
            if (const char* grab = std::getenv("OSTROLUX_PROBE_GRAB"))
                form->grab().save(QString::fromLocal8Bit(grab));
            form->close();
        }
    }
}

void WriteReport()
{
    if (const char* path = std::getenv("OSTROLUX_PROBE_REPORT"))
    {
        std::ofstream out(std::string(path) + ".tmp", std::ios::trunc);
        out << Report();
        out.close();
        std::rename((std::string(path) + ".tmp").c_str(), path);
    }
}

void StartObserver()
{
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
        return;
    if (const char* path = std::getenv("OSTROLUX_PROBE_REPORT"))
        std::ofstream(std::string(path) + ".pid") << getpid();
    auto* timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, &Observe);
    timer->start(20);
    qAddPostRoutine(&WriteReport);
}

void KillAtStep()
{
    const char* killAt = std::getenv("OSTROLUX_PROBE_KILL_AT");
    const std::string text = killAt != nullptr ? killAt : "";
    const size_t colon = text.find(':');
    if (colon == std::string::npos)
        return;
    SetInstallCheckpoint(
        [step = text.substr(0, colon),
         left = std::atoi(text.c_str() + colon + 1)](std::string_view point) mutable
        {
            if (point == step && --left == 0)
                raise(SIGKILL);
        });
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(StartObserver)

int main(int argc, char** argv)
{
    KillAtStep();
    return KestruneMain(argc, argv);
}
