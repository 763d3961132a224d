#include "agentdocs/frames/frame_extractor.h"

#include "agentdocs/agent_document_vocabulary.h"
#include "agentdocs/agent_document_writer.h"
#include "agentdocs/frames/frame_text_tiles.h"
#include "agentdocs/off_thread.h"
#include "foundation/atomic_file.h"

#include <QBuffer>
#include <QCoro/QCoroFuture>
#include <QImageReader>
#include <QImageWriter>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <map>

namespace vl::agentdocs {

namespace {

constexpr qint64 largestMilliseconds = 2147483647;

struct Decoded {
    PickedFrame frame;
    QImage image;
};

// Opens the movie and decodes each frame at its time, skipping what can't be decoded.
std::optional<QImage> decodeAt(platform::FrameReader& reader, qint64 milliseconds)
{
    const QSize size = reader.size();
    if (double(size.width()) * double(size.height()) > FrameExtractor::largestFramePixels)
        return std::nullopt;
    if (milliseconds < 0 || milliseconds > largestMilliseconds)
        return std::nullopt;
    const double seconds = double(milliseconds) / 1000.0;
    // A time past the end gives no frame rather than the last one.
    if (reader.duration() > 0 && seconds > reader.duration())
        return std::nullopt;
    std::optional<QImage> image = reader.frameAt(seconds);
    if (!image || image->isNull())
        return std::nullopt;
    return image;
}

} // namespace

FrameExtractor::FrameExtractor(std::shared_ptr<shortcuts::FrameTextReading> text, std::shared_ptr<platform::MediaSystem> media)
    : m_text(std::move(text)), m_media(std::move(media))
{
}

std::optional<QByteArray> FrameExtractor::jpegData(const QImage& image)
{
    if (image.isNull())
        return std::nullopt;
    QImage scaled = image;
    if (std::max(image.width(), image.height()) > largestJpegSide)
        scaled = image.scaled(largestJpegSide, largestJpegSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(80);
    if (!writer.write(scaled.convertToFormat(QImage::Format_RGB888)))
        return std::nullopt;
    return bytes;
}

std::optional<FramePixelSize> FrameExtractor::jpegPixelSize(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    const QSize size = reader.size();
    if (!size.isValid())
        return std::nullopt;
    return FramePixelSize{size.width(), size.height()};
}

QCoro::Task<QList<FrameTextLine>> FrameExtractor::readText(QImage image, support::CancellationToken cancel) const
{
    const FrameTextTiles tiles = FrameTextTiles::of(image.width(), image.height());
    const QList<QRectF> rects = tiles.tileRects();
    // Every tile's reading starts at once; the merge takes them in tile order.
    std::vector<QCoro::Task<std::vector<shortcuts::FrameTextLine>>> readings;
    readings.reserve(std::size_t(rects.size()));
    for (const QRectF& rect : rects)
        readings.push_back(m_text->readLines(image, rect));
    QList<QList<FrameTextLine>> perTile;
    std::exception_ptr firstError;
    bool anyRead = false;
    for (auto& reading : readings) {
        QList<FrameTextLine> lines;
        try {
            const std::vector<shortcuts::FrameTextLine> read = co_await std::move(reading);
            for (const shortcuts::FrameTextLine& line : read)
                lines.append({line.text, line.box});
            anyRead = true;
        } catch (const AgentDocumentCancelled&) {
            throw;
        } catch (...) {
            if (!firstError)
                firstError = std::current_exception();
        }
        perTile.append(lines);
    }
    if (cancel.isCancelled())
        throw AgentDocumentCancelled();
    if (!rects.isEmpty() && !anyRead)
        std::rethrow_exception(firstError);
    co_return tiles.mergedLines(perTile);
}

QCoro::Task<FrameReading> FrameExtractor::read(QList<PickedFrame> frames, QStringList videos, QString folder,
                                               support::CancellationToken cancel) const
{
    QList<ReadFrame> records;
    QSet<QString> written;
    for (qsizetype position = 0; position < videos.size(); ++position) {
        QList<PickedFrame> ofVideo;
        for (const PickedFrame& frame : frames) {
            if (frame.display == position + 1)
                ofVideo.append(frame);
        }
        if (ofVideo.isEmpty())
            continue;
        // Decoding runs off the main thread; one movie at a time, frames in the order given.
        std::shared_ptr<platform::MediaSystem> media = m_media;
        const QString video = videos.at(position);
        std::shared_ptr<platform::FrameReader> reader;
        try {
            const auto open = [media, video] { return std::shared_ptr<platform::FrameReader>(media->openFrameReader(video)); };
            QCoro::Task<std::shared_ptr<platform::FrameReader>> opening = offThread(open);
            reader = co_await std::move(opening);
        } catch (...) {
            continue;
        }
        std::map<qint64, bool> seenTimes;
        for (const PickedFrame& frame : ofVideo) {
            if (cancel.isCancelled())
                throw AgentDocumentCancelled();
            // The first of two picks at one time keeps it.
            if (seenTimes.count(frame.milliseconds))
                continue;
            seenTimes[frame.milliseconds] = true;
            const QString stem = frameFileStem(frame);
            // Two frames in the same second share a name: the later is skipped, so that no record
            // points at another frame's image.
            if (written.contains(stem)) {
                continue;
            }
            const qint64 milliseconds = frame.milliseconds;
            const auto decode = [reader, milliseconds] { return decodeAt(*reader, milliseconds); };
            QCoro::Task<std::optional<QImage>> decoding = offThread(decode);
            const std::optional<QImage> image = co_await std::move(decoding);
            if (!image)
                continue;
            std::optional<QList<FrameTextLine>> text;
            try {
                QCoro::Task<QList<FrameTextLine>> reading = readText(*image, cancel);
                text = co_await std::move(reading);
            } catch (const AgentDocumentCancelled&) {
                throw;
            } catch (...) {
                text.reset();
            }
            if (cancel.isCancelled())
                throw AgentDocumentCancelled();
            const QImage decoded = *image;
            const auto encode = [decoded] { return jpegData(decoded); };
            QCoro::Task<std::optional<QByteArray>> encoding = offThread(encode);
            const std::optional<QByteArray> bytes = co_await std::move(encoding);
            if (!bytes)
                continue;
            const QString file = folder + QLatin1Char('/') + stem + QStringLiteral(".jpg");
            const QByteArray data = *bytes;
            // A write error (a full disk) ends the whole reading with that error.
            const auto write = [data, file] { foundation::writeFileAtomically(data, file); };
            QCoro::Task<void> writing = offThread(write);
            co_await std::move(writing);
            written.insert(stem);
            records.append(ReadFrame{frame, file, text, jpegPixelSize(*bytes)});
        }
    }
    if (records.isEmpty() && !frames.isEmpty())
        throw FrameExtractionFailure();
    std::stable_sort(records.begin(), records.end(), [](const ReadFrame& a, const ReadFrame& b) {
        if (a.frame.milliseconds != b.frame.milliseconds)
            return a.frame.milliseconds < b.frame.milliseconds;
        return a.frame.display < b.frame.display;
    });
    co_return FrameReading{records, int(frames.size() - records.size())};
}

} // namespace vl::agentdocs
