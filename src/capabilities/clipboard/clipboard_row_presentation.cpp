#include "capabilities/clipboard/clipboard_row_presentation.h"

#include "platform/ui/system_symbol.h"
#include "quicksearch/views/quick_search_style.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QStandardPaths>

namespace vl::clipboard {

QString collapsedPreviewText(const QString& text)
{
    const QString head = text.left(collapsedTextLength);
    QStringList runs;
    QString run;
    for (const QChar c : head) {
        if (c.isSpace()) {
            if (!run.isEmpty())
                runs.push_back(std::exchange(run, QString()));
        } else {
            run.append(c);
        }
    }
    if (!run.isEmpty())
        runs.push_back(run);
    return runs.join(QLatin1Char(' '));
}

QString clipboardEntryTitle(const ClipboardEntry& entry, const std::optional<QString>& pixelSize)
{
    if (!entry.isImage())
        return collapsedPreviewText(entry.text);
    if (!entry.sourcePath && pixelSize)
        return *pixelSize;
    return entry.displayName();
}

QString clipboardEntryKindLabel(const ClipboardEntry& entry)
{
    if (!entry.isImage())
        return QStringLiteral("Copied text");
    return entry.isScreenCapture ? QStringLiteral("Screenshot") : QStringLiteral("Copied image");
}

bool localeUses24HourClock()
{
    static const bool uses24 = !QLocale().timeFormat(QLocale::ShortFormat).contains(QLatin1Char('a'), Qt::CaseInsensitive);
    return uses24;
}

QString formatCopiedAt(const QDateTime& date, bool uses24HourClock)
{
    const QLocale posix(QLocale::C);
    return posix.toString(date.toLocalTime(), uses24HourClock ? QStringLiteral("MM/dd/yyyy '@' HH:mm")
                                                              : QStringLiteral("MM/dd/yyyy '@' hh:mm AP"));
}

QString formatCopiedAt(const QDateTime& date)
{
    return formatCopiedAt(date, localeUses24HourClock());
}

namespace {

std::optional<QString> desktopEntryIcon(const QString& desktopId)
{
    const QString fileName = desktopId.endsWith(QLatin1String(".desktop")) ? desktopId
                                                                          : desktopId + QStringLiteral(".desktop");
    const QString path = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, fileName);
    if (path.isEmpty())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    bool inEntry = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('[')))
            inEntry = line == QLatin1String("[Desktop Entry]");
        else if (inEntry && line.startsWith(QLatin1String("Icon=")))
            return line.mid(5).trimmed();
    }
    return std::nullopt;
}

} // namespace

QIcon appIcon(const std::optional<QString>& desktopId)
{
    if (!desktopId || desktopId->isEmpty())
        return {};
    static QHash<QString, QIcon> cache;
    const auto found = cache.constFind(*desktopId);
    if (found != cache.constEnd())
        return *found;
    QIcon icon;
    if (const auto name = desktopEntryIcon(*desktopId)) {
        icon = QDir::isAbsolutePath(*name) ? QIcon(*name) : QIcon::fromTheme(*name);
    }
    cache.insert(*desktopId, icon);
    return icon;
}

void paintClipboardEntryPreview(QPainter& painter, const QRect& well, const ClipboardEntry& entry,
                                const QImage* thumbnail, const QPalette& palette)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = quicksearch::QuickSearchStyle::roundedRect(QRectF(well), 6);
    painter.setClipPath(shape, Qt::IntersectClip);
    painter.fillPath(shape, quicksearch::QuickSearchStyle::primary(palette, 0.08));
    if (thumbnail && !thumbnail->isNull()) {
        const QSize scaled = thumbnail->size().scaled(well.size(), Qt::KeepAspectRatioByExpanding);
        const QRect target(QPoint(well.left() + (well.width() - scaled.width()) / 2,
                                  well.top() + (well.height() - scaled.height()) / 2),
                           scaled);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, *thumbnail);
    } else {
        // The symbol at the 18-point font's size.
        const QRectF symbol(well.center().x() - 10.5, well.center().y() - 10.5, 22, 22);
        platform::SystemSymbol::paint(painter, symbol,
                                      entry.isImage() ? QStringLiteral("photo") : QStringLiteral("text.alignleft"),
                                      quicksearch::QuickSearchStyle::secondary(palette));
    }
    painter.restore();
}

} // namespace vl::clipboard
