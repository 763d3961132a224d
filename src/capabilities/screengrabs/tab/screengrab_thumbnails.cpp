#include "capabilities/screengrabs/tab/screengrab_thumbnails.h"

#include "platform/imaging/image_decoding.h"
#include "support/main_thread.h"

#include <QFile>
#include <QtConcurrent/QtConcurrentRun>


#include <limits>

namespace vl::screengrabs {

ScreengrabThumbnails::ScreengrabThumbnails()
    : m_cache(costLimit)
    , m_decoder(std::make_shared<platform::QtImageDecoder>())
{
}

ScreengrabThumbnails& ScreengrabThumbnails::shared()
{
    static ScreengrabThumbnails thumbnails;
    return thumbnails;
}

QString ScreengrabThumbnails::key(int maxPixelSize, const QString& thumbnailKey)
{
    return QString::number(maxPixelSize) + u'/' + thumbnailKey;
}

qint64 ScreengrabThumbnails::cost(const QImage& image)
{
    return qint64(image.width()) * qint64(image.height()) * 4;
}

std::optional<QImage> ScreengrabThumbnails::cached(const QString& key) const
{
    if (const QImage* image = m_cache.object(key))
        return *image;
    return std::nullopt;
}

void ScreengrabThumbnails::store(const QString& key, const QImage& image)
{
    const qint64 bytes = cost(image);
    // QCache counts costs in qsizetype; an entry over the whole budget is not kept (QCache drops it).
    m_cache.insert(key, new QImage(image), qsizetype(std::min<qint64>(bytes, std::numeric_limits<qsizetype>::max())));
}

void ScreengrabThumbnails::setDecoder(std::shared_ptr<const platform::ImageDecoding> decoder)
{
    m_decoder = decoder ? std::move(decoder) : std::make_shared<platform::QtImageDecoder>();
}

std::optional<QImage> ScreengrabThumbnails::make(const QString& file, int maxPixelSize,
                                                 const platform::ImageDecoding& decoder)
{
    QFile input(file);
    if (maxPixelSize <= 0 || !input.open(QIODevice::ReadOnly) ||
        input.size() > platform::ImageDecoding::largestByteCount)
        return std::nullopt;
    const QByteArray data = input.read(platform::ImageDecoding::largestByteCount + 1);
    if (data.size() > platform::ImageDecoding::largestByteCount)
        return std::nullopt;
    // Decoded at the thumbnail's size where the format allows (PNG rows averaged as they come,
    // JPEG at a fraction of its size), never the whole picture and then its copy.
    return decoder.decodeScaled(data, maxPixelSize);
}

QFuture<std::optional<QImage>> ScreengrabThumbnails::load(QString file, int maxPixelSize) const
{
    std::shared_ptr<const platform::ImageDecoding> decoder = m_decoder;
    return QtConcurrent::run(&platform::ImageDecodingBudget::backgroundThreads(), [file = std::move(file), maxPixelSize, decoder] {
        return make(file, maxPixelSize, *decoder);
    });
}

} // namespace vl::screengrabs
