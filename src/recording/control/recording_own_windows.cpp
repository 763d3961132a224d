#include "recording/control/recording_own_windows.h"

#include <QApplication>
#include <QWidget>

namespace vl::recording {

const QSet<QString>& recordingControlIdentifiers()
{
    static const QSet<QString> set{QStringLiteral("screencastControlBar"), QStringLiteral("screencastDrawingTools"),
                                   QStringLiteral("screencastDrawingBorder"), QStringLiteral("screencastHoverLabel")};
    return set;
}

const QSet<QString>& recordingOtherIdentifiers()
{
    static const QSet<QString> set{QStringLiteral("screencastPicker"), QStringLiteral("screencastCountdown"),
                                   QStringLiteral("screencastAreaHighlight")};
    return set;
}

platform::RecordingInterfaceWindows interfaceWindowsFrom(const QList<QPair<std::optional<QString>, qint64>>& windows)
{
    platform::RecordingInterfaceWindows result;
    for (const auto& [identifier, number] : windows) {
        if (!identifier || number < 1 || number > 4294967295LL)
            continue;
        if (recordingControlIdentifiers().contains(*identifier))
            result.controls.insert(quint32(number));
        else if (recordingOtherIdentifiers().contains(*identifier))
            result.others.insert(quint32(number));
    }
    return result;
}

platform::RecordingInterfaceWindows currentInterfaceWindows()
{
    QList<QPair<std::optional<QString>, qint64>> windows;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // Only windows that exist on the server have a number.
        if (!widget->testAttribute(Qt::WA_WState_Created))
            continue;
        const QString name = widget->objectName();
        windows.append({name.isEmpty() ? std::nullopt : std::optional<QString>(name), qint64(widget->winId())});
    }
    return interfaceWindowsFrom(windows);
}

} // namespace vl::recording
