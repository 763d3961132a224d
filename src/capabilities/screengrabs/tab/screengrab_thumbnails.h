#pragma once

// The pictures of the ScreenGrabs grid and detail pane: thumbnails made off the main thread by
// the shared image decoder (so its size caps hold: a refused picture keeps its placeholder), kept
// in one cache for the whole process with a budget of 64 MiB counted in pixel bytes. An entry's
// key is the size, "/" and the item's thumbnail key ("640//home/…/Screenshot.png").
//
// The cache is touched on the main thread only; decoding runs on the threads of background picture
// work, which gives way to the pictures the user opens (image_decoding_budget.h).
#include <QCache>
#include <QFuture>
#include <QImage>
#include <QString>

#include <memory>
#include <optional>

namespace vl::platform {
class ImageDecoding;
}

namespace vl::screengrabs {

class ScreengrabThumbnails {
public:
    static constexpr qint64 costLimit = 67'108'864;
    static constexpr int cardPixelSize = 640;
    static constexpr int detailPixelSize = 1200;

    static ScreengrabThumbnails& shared();

    static QString key(int maxPixelSize, const QString& thumbnailKey);
    // Width × height × 4.
    static qint64 cost(const QImage& image);

    std::optional<QImage> cached(const QString& key) const;
    void store(const QString& key, const QImage& image);
    qint64 totalCost() const { return m_cache.totalCost(); }
    int count() const { return m_cache.count(); }
    // Tests: forget every entry.
    void clear() { m_cache.clear(); }

    // Replaces the decoder (tests and the module's own, with HEIC); none: Qt's readers.
    void setDecoder(std::shared_ptr<const platform::ImageDecoding> decoder);
    std::shared_ptr<const platform::ImageDecoding> decoder() const { return m_decoder; }

    // Reads and decodes the file, scaled so that its longer side is at most `maxPixelSize`; none
    // for a missing, unreadable or refused file. Any thread.
    static std::optional<QImage> make(const QString& file, int maxPixelSize, const platform::ImageDecoding& decoder);
    // `make` on the threads of background picture work.
    QFuture<std::optional<QImage>> load(QString file, int maxPixelSize) const;

private:
    ScreengrabThumbnails();

    QCache<QString, QImage> m_cache;
    std::shared_ptr<const platform::ImageDecoding> m_decoder;
};

} // namespace vl::screengrabs
