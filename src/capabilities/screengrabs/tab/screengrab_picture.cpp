#include "capabilities/screengrabs/tab/screengrab_picture.h"

#include "capabilities/screengrabs/tab/screengrab_thumbnails.h"
#include "capabilities/screengrabs/tab/screengrabs_tab_content.h"
#include "platform/ui/system_symbol.h"
#include "quicksearch/views/quick_search_style.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QPainter>
#include <QPainterPath>

namespace vl::screengrabs {

namespace {

using quicksearch::QuickSearchStyle;

void paintCapsuleBadge(QPainter& painter, const QRectF& area, Qt::Alignment corner, const QString& symbol,
                       const QString& text)
{
    QFont font = QuickSearchStyle::font(11, QFont::DemiBold);
    if (symbol.isEmpty())
        font.setFamilies({QStringLiteral("monospace")});
    const QFontMetricsF metrics(font);
    const qreal symbolWidth = symbol.isEmpty() ? 0 : 13;
    const QSizeF size(metrics.horizontalAdvance(text) + symbolWidth + 14, metrics.height() + 4);
    QRectF badge(QPointF(), size);
    const qreal padding = 8;
    badge.moveBottom(area.bottom() - padding);
    if (corner & Qt::AlignRight)
        badge.moveRight(area.right() - padding);
    else
        badge.moveLeft(area.left() + padding);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, qRound(0.7 * 255)));
    painter.drawPath(QuickSearchStyle::capsule(badge));
    QRectF content = badge.adjusted(7, 2, -7, -2);
    if (!symbol.isEmpty()) {
        platform::SystemSymbol::paint(painter, QRectF(content.left(), content.center().y() - 5.5, 11, 11), symbol,
                                      Qt::white);
        content.setLeft(content.left() + symbolWidth);
    }
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(content, Qt::AlignVCenter | Qt::AlignLeft, text);
}

void paintPlayBadge(QPainter& painter, const QPointF& centre, bool isMissing)
{
    const QRectF circle(centre.x() - 18, centre.y() - 18, 36, 36);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, qRound(0.45 * 255)));
    painter.drawEllipse(circle);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(255, 255, 255, qRound(0.22 * 255)), 1));
    painter.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
    if (isMissing) {
        platform::SystemSymbol::paint(painter, QRectF(centre.x() - 8, centre.y() - 8, 16, 16),
                                      QStringLiteral("exclamationmark.triangle.fill"), Qt::white);
    } else {
        // A triangle of our own: the play symbol, nudged right so it looks centred.
        QPainterPath play;
        const QPointF c = centre + QPointF(1.5, 0);
        play.moveTo(c + QPointF(-5, -7.5));
        play.lineTo(c + QPointF(8, 0));
        play.lineTo(c + QPointF(-5, 7.5));
        play.closeSubpath();
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawPath(play);
    }
}

} // namespace

QString screengrabDisplaysBadgeText(qint64 count)
{
    return QString::number(count) + QStringLiteral(" displays");
}

ScreengrabPicture::ScreengrabPicture(Screengrab item, ScreengrabRecordingLibrary* recordings, int maxPixelSize,
                                     QWidget* parent)
    : QWidget(parent)
    , m_item(std::move(item))
    , m_recordings(recordings)
    , m_maxPixelSize(maxPixelSize)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    preset();
}

ScreengrabPicture::~ScreengrabPicture() = default;

void ScreengrabPicture::preset()
{
    ScreengrabThumbnails& cache = ScreengrabThumbnails::shared();
    const QString key = m_item.thumbnailKey();
    if (auto hit = cache.cached(ScreengrabThumbnails::key(m_maxPixelSize, key))) {
        m_thumbnail = std::move(hit);
        m_thumbnailKey = key;
        return;
    }
    m_thumbnail = cache.cached(ScreengrabThumbnails::key(ScreengrabThumbnails::cardPixelSize, key));
    m_thumbnailKey.reset();
}

void ScreengrabPicture::setItem(const Screengrab& item)
{
    if (item == m_item)
        return;
    m_item = item;
    ++m_itemGeneration;
    update();
}

void ScreengrabPicture::setFrame(qreal radius, QColor border, qreal borderWidth)
{
    m_radius = radius;
    m_border = std::move(border);
    m_borderWidth = borderWidth;
    update();
}

void ScreengrabPicture::loadThumbnail()
{
    const QString key = m_item.thumbnailKey();
    if (m_thumbnailKey == key || m_loadingKey == key)
        return;
    ScreengrabThumbnails& cache = ScreengrabThumbnails::shared();
    auto found = cache.cached(ScreengrabThumbnails::key(m_maxPixelSize, key));
    if (!found)
        found = cache.cached(ScreengrabThumbnails::key(ScreengrabThumbnails::cardPixelSize, key));
    m_thumbnail = std::move(found);
    m_loadingKey = key;
    const quint64 generation = ++m_generation;

    QPointer<ScreengrabPicture> weak(this);
    const Screengrab item = m_item;
    ScreengrabRecordingLibrary* recordings = m_recordings;
    const int size = m_maxPixelSize;
    [](QPointer<ScreengrabPicture> weak, Screengrab item, ScreengrabRecordingLibrary* recordings, int size,
       QString key, quint64 generation) -> QCoro::Task<> {
        std::optional<QString> file;
        if (const IndexedScreenshot* screenshot = item.screenshot())
            file = screenshot->path;
        else if (recordings && item.recording()->isMissing)
            file = recordings->existingPosterFrame(*item.recording());
        else if (recordings) {
            // Awaited apart from any temporary: g++ 12 destroys temporaries of a co_await twice.
            QCoro::Task<std::optional<QString>> poster = recordings->posterFrame(*item.recording());
            file = co_await std::move(poster);
        }
        if (!file || !weak || weak->m_generation != generation)
            co_return;
        QFuture<std::optional<QImage>> decoding = ScreengrabThumbnails::shared().load(*file, size);
        const std::optional<QImage> image = co_await decoding;
        if (!weak || weak->m_generation != generation)
            co_return; // cancelled: the result is dropped, the cache left as it was
        weak->m_loadingKey.reset();
        if (!image)
            co_return;
        ScreengrabThumbnails::shared().store(ScreengrabThumbnails::key(size, key), *image);
        weak->m_thumbnail = *image;
        weak->m_thumbnailKey = key;
        weak->update();
        Q_EMIT weak->thumbnailChanged();
    }(weak, item, recordings, size, key, generation);
    update();
}

namespace {

// The border of a picture of this size, drawn once and shared by every card with the same one (the
// raster engine stroked each rounded border anew, handing the spans to its thread pool).
const QImage& screengrabPictureBorder(QSize size, qreal ratio, qreal radius, const QColor& colour, qreal width)
{
    static QHash<QString, QImage> borders;
    const QString key = QStringLiteral("%1x%2@%3 r%4 %5 w%6")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(ratio)
                            .arg(radius)
                            .arg(colour.name(QColor::HexArgb))
                            .arg(width);
    const auto found = borders.constFind(key);
    if (found != borders.constEnd())
        return *found;
    if (borders.size() > 64)
        borders.clear(); // sizes of windows since gone
    QImage border((QSizeF(size) * ratio).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    border.setDevicePixelRatio(ratio);
    border.fill(Qt::transparent);
    QPainter painter(&border);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    const qreal inset = width / 2;
    painter.drawPath(QuickSearchStyle::roundedRect(QRectF(QPointF(), QSizeF(size)).adjusted(inset, inset, -inset, -inset), radius));
    painter.end();
    return *borders.insert(key, border);
}

} // namespace

void ScreengrabPicture::paintContent(QPainter& painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF frame = rect();
    const QPainterPath shape = QuickSearchStyle::roundedRect(frame, m_radius);
    painter.save();
    painter.setClipPath(shape);
    painter.fillRect(frame, QuickSearchStyle::primary(palette(), 0.05));
    const IndexedRecording* recording = m_item.recording();
    const bool missing = m_item.isMissing();
    painter.setOpacity(missing ? 0.32 : 1.0);
    if (m_thumbnail && !m_thumbnail->isNull()) {
        QImage shown = missing ? m_thumbnail->convertToFormat(QImage::Format_Grayscale8) : *m_thumbnail;
        QSizeF fitted = QSizeF(shown.size()).scaled(frame.size(), Qt::KeepAspectRatio);
        QRectF target(QPointF(), fitted);
        target.moveCenter(frame.center());
        painter.drawImage(target, shown);
    } else {
        const QRectF symbol(frame.center().x() - 13, frame.center().y() - 13, 26, 26);
        platform::SystemSymbol::paint(painter, symbol, recording ? QStringLiteral("film") : QStringLiteral("photo"),
                                      QuickSearchStyle::secondary(palette()));
    }
    painter.setOpacity(1.0);
    if (recording) {
        paintPlayBadge(painter, frame.center(), missing);
        if (!missing) {
            paintCapsuleBadge(painter, frame, Qt::AlignRight, QString(), Screengrab::durationText(recording->duration));
            if (recording->videos.size() >= 2)
                paintCapsuleBadge(painter, frame, Qt::AlignLeft, QStringLiteral("display.2"),
                                  screengrabDisplaysBadgeText(qint64(recording->videos.size())));
        }
    }
    painter.restore();
}

void ScreengrabPicture::paintEvent(QPaintEvent*)
{
    loadThumbnail();
    // The picture inside the border is drawn once for its size, thumbnail and colours and kept:
    // a selection move repaints the grid's cards, and clipping a smoothly scaled thumbnail to a
    // rounded shape on every paint cost most of it.
    const qreal ratio = devicePixelRatioF();
    const PaintedKey key{size(), ratio,
                         m_thumbnail && !m_thumbnail->isNull() ? m_thumbnail->cacheKey() : 0,
                         palette().cacheKey(), m_radius, m_itemGeneration};
    if (m_painted.isNull() || !(key == m_paintedKey)) {
        m_painted = QImage((QSizeF(size()) * ratio).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
        m_painted.setDevicePixelRatio(ratio);
        m_painted.fill(Qt::transparent);
        QPainter content(&m_painted);
        paintContent(content);
        m_paintedKey = key;
    }
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), m_painted);
    if (m_borderWidth > 0)
        painter.drawImage(QPointF(0, 0), screengrabPictureBorder(size(), ratio, m_radius, m_border, m_borderWidth));
}

} // namespace vl::screengrabs
