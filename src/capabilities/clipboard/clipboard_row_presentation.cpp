#include "capabilities/clipboard/clipboard_row_presentation.h"

#include "foundation/image_preview.h"

#include <QDir>
#include <QFile>
#include <QFutureWatcher>
#include <QHash>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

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

ClipboardEntryPreview::ClipboardEntryPreview(const ClipboardEntry& entry, QWidget* parent)
    : QWidget(parent)
    , m_entry(entry)
{
    setFixedSize(52, 38);
    setAccessibleName(clipboardEntryKindLabel(entry));
    if (!entry.isImage() || !entry.mediaPath)
        return;
    auto* watcher = new QFutureWatcher<std::optional<QImage>>(this);
    connect(watcher, &QFutureWatcher<std::optional<QImage>>::finished, this, [this, watcher] {
        m_thumbnail = watcher->result();
        watcher->deleteLater();
        update();
        Q_EMIT thumbnailLoaded();
    });
    watcher->setFuture(QtConcurrent::run(
        [path = *entry.mediaPath] { return foundation::readImageThumbnail(path, thumbnailPixels); }));
}

void ClipboardEntryPreview::paintEvent(QPaintEvent* event)
{
    (void)event;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 6, 6);
    painter.setClipPath(shape);
    QColor fill = palette().color(QPalette::WindowText);
    fill.setAlphaF(0.08);
    painter.fillPath(shape, fill);
    if (m_thumbnail && !m_thumbnail->isNull()) {
        const QSize scaled = m_thumbnail->size().scaled(size(), Qt::KeepAspectRatioByExpanding);
        const QRect target(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, *m_thumbnail);
        return;
    }
    const QIcon symbol = QIcon::fromTheme(m_entry.isImage() ? QStringLiteral("image-x-generic")
                                                            : QStringLiteral("text-x-generic"));
    QColor secondary = palette().color(QPalette::WindowText);
    secondary.setAlphaF(0.55);
    if (!symbol.isNull()) {
        symbol.paint(&painter, QRect(QPoint((width() - 20) / 2, (height() - 20) / 2), QSize(20, 20)));
        return;
    }
    // Without an icon theme: a few lines for a text, a frame with a hill for an image.
    painter.setPen(QPen(secondary, 1.6, Qt::SolidLine, Qt::RoundCap));
    const QPointF c = QRectF(rect()).center();
    if (m_entry.isImage()) {
        painter.drawRoundedRect(QRectF(c.x() - 10, c.y() - 7, 20, 14), 2, 2);
        painter.drawPolyline(QPolygonF{{c.x() - 8, c.y() + 5}, {c.x() - 2, c.y() - 1}, {c.x() + 2, c.y() + 3},
                                       {c.x() + 5, c.y()}, {c.x() + 8, c.y() + 5}});
    } else {
        for (int i = 0; i < 4; ++i) {
            const double w = i == 3 ? 10 : 18;
            painter.drawLine(QPointF(c.x() - 9, c.y() - 6 + i * 4), QPointF(c.x() - 9 + w, c.y() - 6 + i * 4));
        }
    }
}

} // namespace vl::clipboard
