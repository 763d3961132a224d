#include "desktop_tools.h"

#include <QProcess>

namespace vl::test {

std::optional<QString> xdotoolOutput(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

std::optional<qulonglong> activeWindow()
{
    const auto text = xdotoolOutput({QStringLiteral("getactivewindow")});
    bool ok = false;
    const qulonglong id = text ? text->toULongLong(&ok) : 0;
    return ok ? std::optional<qulonglong>(id) : std::nullopt;
}

std::optional<qint64> activeWindowPid()
{
    const auto text = xdotoolOutput({QStringLiteral("getactivewindow"), QStringLiteral("getwindowpid")});
    bool ok = false;
    const qint64 pid = text ? text->toLongLong(&ok) : 0;
    return ok ? std::optional<qint64>(pid) : std::nullopt;
}

} // namespace vl::test
