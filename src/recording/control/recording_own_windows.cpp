#include "recording/control/recording_own_windows.h"

#include <QApplication>
#include <QWidget>

namespace vl::recording {

const QSet<QString>& RecordingInterfaceWindows::controlIdentifiers()
{
    static const QSet<QString> set{QStringLiteral("screencastControlBar"), QStringLiteral("screencastDrawingTools"),
                                   QStringLiteral("screencastDrawingBorder"), QStringLiteral("screencastHoverLabel")};
    return set;
}

const QSet<QString>& RecordingInterfaceWindows::otherIdentifiers()
{
    static const QSet<QString> set{QStringLiteral("screencastPicker"), QStringLiteral("screencastCountdown"),
                                   QStringLiteral("screencastAreaHighlight")};
    return set;
}

RecordingInterfaceWindows
RecordingInterfaceWindows::fromWindows(const QList<QPair<std::optional<QString>, qint64>>& windows)
{
    RecordingInterfaceWindows result;
    for (const auto& [identifier, number] : windows) {
        if (!identifier || number < 1 || number > 4294967295LL)
            continue;
        if (controlIdentifiers().contains(*identifier))
            result.controls.insert(quint32(number));
        else if (otherIdentifiers().contains(*identifier))
            result.others.insert(quint32(number));
    }
    return result;
}

RecordingInterfaceWindows RecordingInterfaceWindows::current()
{
    QList<QPair<std::optional<QString>, qint64>> windows;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // Only windows that exist on the server have a number; visibility does not matter.
        if (!widget->testAttribute(Qt::WA_WState_Created))
            continue;
        const QString name = widget->objectName();
        windows.append({name.isEmpty() ? std::nullopt : std::optional<QString>(name), qint64(widget->winId())});
    }
    return fromWindows(windows);
}

QSet<quint32> hiddenInterfaceWindows(const RecordingInterfaceWindows& windows, const QSet<quint32>& spared,
                                     bool showsControls)
{
    QSet<quint32> hidden = windows.others;
    if (!showsControls)
        hidden.unite(windows.controls);
    return hidden.subtract(spared);
}

} // namespace vl::recording
