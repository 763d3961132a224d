#include "recording/review/recording_review_playback.h"

#include "platform/media/media_system.h"
#include "recording/edit/recording_frame_editor.h"
#include "support/log.h"

#include <QCoreApplication>
#include <QPainter>
#include <QResizeEvent>
#include <QRunnable>

#include <algorithm>
#include <cmath>

namespace vl::recording {

namespace {

constexpr int filmstripCount = 24;
const QSize filmstripSize(240, 150);

// The whole of a movie as one range, ordered (a negative length runs from it to 0).
RecordingTimeRange wholeMovie(double duration)
{
    return RecordingTimeRange::make(0, duration);
}

const support::Log& playbackLog()
{
    static const support::Log log(QStringLiteral("screencast"));
    return log;
}

void runOnMainThread(std::function<void()> work)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

} // namespace

RecordingReviewPlayback::RecordingReviewPlayback(std::unique_ptr<platform::MoviePlayer> player, ReaderOpener openReader,
                                                 QObject* parent)
    : RecordingReviewPlaying(parent), m_player(std::move(player)), m_openReader(std::move(openReader))
{
    m_previewWorker.setMaxThreadCount(1);
    m_filmstripWorker.setMaxThreadCount(1);
    connect(m_player.get(), &platform::MoviePlayer::loadFinished, this, &RecordingReviewPlayback::playerLoaded);
    connect(m_player.get(), &platform::MoviePlayer::positionChanged, this, &RecordingReviewPlayback::playerMoved);
    // Where playback starts and stops on the recording's clock: a mark set while it stands lands
    // there.
    connect(m_player.get(), &platform::MoviePlayer::playingChanged, this, [this] {
        const double at = RecordingEdits::sourceTime(m_kept, m_player->position()).value_or(0);
        playbackLog().info(QStringLiteral("screencast review %1 at=%2")
                               .arg(m_player->isPlaying() ? QStringLiteral("playing") : QStringLiteral("paused"))
                               .arg(at, 0, 'f', 2));
    });
}

RecordingReviewPlayback::~RecordingReviewPlayback()
{
    ++*m_previewRequest;
    ++*m_filmstripRun;
    m_previewWorker.waitForDone();
    m_filmstripWorker.waitForDone();
    if (m_view && !m_view->parent())
        delete m_view;
}

RecordingReviewPlayerView* RecordingReviewPlayback::view()
{
    if (!m_view) {
        m_view = new RecordingReviewPlayerView(*m_player);
        m_view->setObjectName(QStringLiteral("screencast.review.player"));
    }
    return m_view;
}

bool RecordingReviewPlayback::changesPlayback(const RecordingEdits& edits, int display, bool cropCounts)
{
    const RecordingTimeRange whole = wholeMovie(edits.duration);
    if (edits.trim.start != whole.start || edits.trim.end != whole.end)
        return true;
    for (const RecordingTimeRange& cut : edits.cuts) {
        if (cut.start < edits.trim.end && cut.end > edits.trim.start)
            return true;
    }
    const bool valid = display >= 0 && display < edits.displays.size();
    if (valid && !edits.displays[display].blurs.isEmpty())
        return true;
    return cropCounts && valid && edits.displays[display].crop.has_value();
}

RecordingEdits RecordingReviewPlayback::playbackEdits(const RecordingEdits& edits, int display, bool showsCrop)
{
    RecordingEdits reduced = edits;
    for (int i = 0; i < reduced.displays.size(); ++i) {
        RecordingDisplayEdits& entry = reduced.displays[i];
        if (i != display) {
            entry = RecordingDisplayEdits();
            continue;
        }
        if (!showsCrop)
            entry.crop.reset();
        entry.cropAspect = RecordingCropAspect::free;
    }
    return reduced;
}

double RecordingReviewPlayback::keptTime(const QList<RecordingTimeRange>& kept, double x)
{
    double sum = 0;
    for (const RecordingTimeRange& range : kept) {
        if (range.end > x)
            return x < range.start ? sum : sum + x - range.start;
        sum += range.length();
    }
    return sum;
}

RecordingFrameEditor RecordingReviewPlayback::editorAtSize(const RecordingFrameEditor& editor, QSize size)
{
    if (size == editor.frameSize || editor.frameSize.isEmpty() || size.isEmpty())
        return editor;
    const double sx = double(size.width()) / editor.frameSize.width();
    const double sy = double(size.height()) / editor.frameSize.height();
    RecordingFrameEditor scaled;
    scaled.frameSize = size;
    const auto rounded = [&](const QRect& rect) {
        const int left = int(std::lround(rect.x() * sx));
        const int top = int(std::lround(rect.y() * sy));
        const int right = int(std::lround((rect.x() + rect.width()) * sx));
        const int bottom = int(std::lround((rect.y() + rect.height()) * sy));
        return QRect(left, top, std::max(1, right - left), std::max(1, bottom - top));
    };
    scaled.crop = rounded(editor.crop).intersected(QRect(QPoint(0, 0), size));
    for (const RecordingFrameEditor::Blur& blur : editor.blurs) {
        // Outwards, as the full frame's blur was made: no edge pixel of it shows clear.
        const QRect outward = QRectF(blur.rect.x() * sx, blur.rect.y() * sy, blur.rect.width() * sx, blur.rect.height() * sy)
                                  .toAlignedRect();
        scaled.blurs.append({outward, std::max(1, int(std::lround(blur.block * std::min(sx, sy)))), blur.time});
    }
    return scaled;
}

void RecordingReviewPlayback::setFrameFilter(platform::MoviePlayerItem& item, const RecordingFrameEditor& editor)
{
    const QSize full = editor.frameSize;
    item.frameFilter = [editor](const QImage& frame, double t) {
        // A movie whose picture has another shape than the take says is shown as it is.
        const QSize size = frame.size();
        if (size.isEmpty() || editor.frameSize.isEmpty())
            return frame;
        const double shape = double(size.width()) / size.height();
        const double taken = double(editor.frameSize.width()) / editor.frameSize.height();
        if (std::abs(shape - taken) > 0.02 * taken)
            return frame;
        // The same edit on the scaled frame: cropping and pixelating a scaled frame looks as the
        // edited full frame scaled, at a fraction of the pixels.
        return editorAtSize(editor, size).apply(frame, t);
    };
    if (!full.isEmpty())
        item.filterShows = QRectF(double(editor.crop.x()) / full.width(), double(editor.crop.y()) / full.height(),
                                  double(editor.crop.width()) / full.width(), double(editor.crop.height()) / full.height());
}

QList<double> RecordingReviewPlayback::filmstripTimes(double duration)
{
    QList<double> times;
    if (!(duration > 0))
        return times;
    for (int i = 0; i < filmstripCount; ++i)
        times.append(duration * (i + 0.5) / filmstripCount);
    return times;
}

std::optional<QList<QImage>> RecordingReviewPlayback::filmstripImages(platform::FrameReader& reader, double duration,
                                                                    const std::function<bool()>& cancelled)
{
    QList<QImage> images;
    for (double t : filmstripTimes(duration)) {
        if (cancelled && cancelled())
            return std::nullopt;
        // Key frames within half a second do; nothing else is decoded for them.
        if (std::optional<QImage> image = reader.frameNear(t, 0.5, filmstripSize))
            images.append(*image);
    }
    return images;
}

void RecordingReviewPlayback::setRecordingTime(double t)
{
    if (m_recordingTime == t)
        return;
    m_recordingTime = t;
    Q_EMIT recordingTimeChanged();
}

void RecordingReviewPlayback::setBlank(std::optional<Blank> blank)
{
    if (m_blank == blank)
        return;
    m_blank = blank;
    Q_EMIT blankChanged();
}

void RecordingReviewPlayback::show(const RecordingVideo& video, int display, const std::optional<RecordingEdits>& edits,
                                   bool showsCrop)
{
    const QString file = video.mixdown.value_or(video.file);
    std::optional<RecordingEdits> reduced;
    if (edits && changesPlayback(*edits, display, showsCrop))
        reduced = playbackEdits(*edits, display, showsCrop);
    if (m_shown == file && m_player->hasItem() && reduced == m_shownEdits && display == m_shownDisplay
        && (!reduced || showsCrop == m_shownCrop))
        return;
    const bool sameFile = m_shown == file;
    const double resume = m_recordingTime;
    m_shown = file;
    m_shownEdits = reduced;
    m_shownDisplay = display;
    m_shownCrop = showsCrop;
    ++m_generation;
    ++*m_previewRequest;
    m_previewReaderSlot.reset();
    setBlank(std::nullopt);
    if (!sameFile)
        restartFilmstrip(file, video.duration);

    if (reduced) {
        const QList<RecordingTimeRange> kept = reduced->clampedKeptRanges(video.duration);
        if (kept.isEmpty() || keptLength(kept) < 0.1) {
            showBlank(Blank::nothingKept);
            return;
        }
        RecordingFrameEditor editor;
        try {
            editor = RecordingEditPlan::make(*reduced, display, showsCrop, video.duration,
                                             QSizeF(video.pixelWidth, video.pixelHeight), 0, 30)
                         .editor;
        } catch (const RecordingEditPlanError&) {
            showBlank(Blank::cannotPlay);
            return;
        }
        platform::MoviePlayerItem item;
        item.file = file;
        for (const RecordingTimeRange& range : kept)
            item.ranges.append({range.start, range.end});
        // Unblurred, uncropped pictures go straight from the decoder to the view's size.
        const bool edited = !editor.blurs.isEmpty() || editor.crop != QRect(QPoint(0, 0), editor.frameSize);
        if (edited)
            setFrameFilter(item, editor);
        m_loading = true;
        m_pendingKept = kept;
        m_pendingResume = resume;
        m_player->load(item);
        return;
    }
    m_kept = {wholeMovie(video.duration)};
    m_loading = true;
    m_pendingKept = m_kept;
    // Removing the last edit keeps the position; a new file starts at its beginning.
    m_pendingResume = sameFile ? std::optional<double>(resume) : std::nullopt;
    platform::MoviePlayerItem item;
    item.file = file;
    m_player->load(item);
}

void RecordingReviewPlayback::playerLoaded(bool ok)
{
    if (!m_loading)
        return;
    m_loading = false;
    if (!ok) {
        showBlank(Blank::cannotPlay);
        return;
    }
    m_kept = m_pendingKept;
    const std::optional<double> resume = std::exchange(m_pendingResume, std::nullopt);
    if (resume)
        seek(*resume);
    else
        playerMoved();
    if (std::exchange(m_playsWhenLoaded, false))
        togglePlayback();
}

void RecordingReviewPlayback::showBlank(Blank blank)
{
    m_loading = false;
    m_playsWhenLoaded = false;
    m_kept.clear();
    m_player->unload();
    setBlank(blank);
}

void RecordingReviewPlayback::playerMoved()
{
    if (m_kept.isEmpty() || m_loading)
        return;
    setRecordingTime(RecordingEdits::sourceTime(m_kept, m_player->position()).value_or(0));
}

void RecordingReviewPlayback::seek(double x)
{
    if (m_loading) {
        m_pendingResume = x;
        return;
    }
    if (m_kept.isEmpty()) {
        setRecordingTime(std::max(x, 0.0));
        return;
    }
    const double kept = keptTime(m_kept, x);
    setRecordingTime(RecordingEdits::sourceTime(m_kept, kept).value_or(0));
    m_player->seek(kept);
}

void RecordingReviewPlayback::togglePlayback()
{
    // A Space pressed while the movie opens (the window has just come up) counts once it is open.
    if (m_loading) {
        m_playsWhenLoaded = !m_playsWhenLoaded;
        return;
    }
    if (!m_player->hasItem())
        return;
    if (m_player->isPlaying()) {
        m_player->pause();
        return;
    }
    if (m_player->duration() - m_player->position() < 0.05)
        m_player->seek(0);
    m_player->play();
}

void RecordingReviewPlayback::pause()
{
    m_playsWhenLoaded = false;
    m_player->pause();
}

void RecordingReviewPlayback::requestPreviewFrame(double t)
{
    if (!m_shown)
        return;
    // One reader per shown file, made on first use and remade after every load.
    if (m_previewFile != m_shown || !m_previewReaderSlot) {
        m_previewFile = m_shown;
        m_previewReaderSlot = std::make_shared<std::shared_ptr<platform::FrameReader>>();
    }
    const int request = ++*m_previewRequest;
    auto counter = m_previewRequest;
    auto slot = m_previewReaderSlot;
    const QString file = *m_shown;
    QPointer<RecordingReviewPlayback> self(this);
    ReaderOpener open = m_openReader;
    m_previewWorker.start([=] {
        if (counter->load() != request)
            return;
        std::optional<QImage> image;
        try {
            if (!*slot)
                *slot = open(file);
            image = (*slot)->frameNear(t, 0.1);
            if (!image)
                image = (*slot)->frameAt(t);
        } catch (const platform::MediaError&) {
            return;
        }
        if (!image || counter->load() != request)
            return;
        runOnMainThread([self, counter, request, image = std::move(*image)] {
            if (!self || counter->load() != request)
                return;
            self->m_previewFrame = image;
            Q_EMIT self->previewFrameChanged();
        });
    });
}

void RecordingReviewPlayback::dropPreview()
{
    ++*m_previewRequest;
    if (m_previewFrame.isNull())
        return;
    m_previewFrame = QImage();
    Q_EMIT previewFrameChanged();
}

void RecordingReviewPlayback::restartFilmstrip(const QString& file, double duration)
{
    const int run = ++*m_filmstripRun;
    if (!m_filmstrip.isEmpty()) {
        m_filmstrip.clear();
        Q_EMIT filmstripChanged();
    }
    if (!(duration > 0))
        return;
    auto counter = m_filmstripRun;
    QPointer<RecordingReviewPlayback> self(this);
    ReaderOpener open = m_openReader;
    m_filmstripWorker.start([=] {
        QList<QImage> images;
        try {
            std::unique_ptr<platform::FrameReader> reader = open(file);
            const std::optional<QList<QImage>> made =
                filmstripImages(*reader, duration, [&] { return counter->load() != run; });
            if (!made)
                return;
            images = *made;
        } catch (const platform::MediaError&) {
        }
        if (counter->load() != run)
            return;
        runOnMainThread([self, counter, run, images] {
            if (!self || counter->load() != run)
                return;
            self->m_filmstrip = images;
            Q_EMIT self->filmstripChanged();
        });
    });
}

void RecordingReviewPlayback::stop()
{
    m_player->pause();
    m_player->unload();
    m_shown.reset();
    m_shownEdits.reset();
    m_kept.clear();
    m_loading = false;
    m_playsWhenLoaded = false;
    m_pendingResume.reset();
    setBlank(std::nullopt);
    ++m_generation;
    ++*m_filmstripRun;
    if (!m_filmstrip.isEmpty()) {
        m_filmstrip.clear();
        Q_EMIT filmstripChanged();
    }
    dropPreview();
}

// ---- the view --------------------------------------------------------------------------------

RecordingReviewPlayerView::RecordingReviewPlayerView(platform::MoviePlayer& player, QWidget* parent)
    : QWidget(parent), m_player(&player)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::ClickFocus);
    setAccessibleName(QStringLiteral("Recording"));
    connect(&player, &platform::MoviePlayer::frameChanged, this, qOverload<>(&QWidget::update));
}

QRect RecordingReviewPlayerView::pictureRect() const
{
    if (!m_player)
        return {};
    const QImage frame = m_player->currentFrame();
    if (frame.isNull())
        return {};
    const QSize size = frame.size().scaled(this->size(), Qt::KeepAspectRatio);
    return QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
}

void RecordingReviewPlayerView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!m_player)
        return;
    const QImage frame = m_player->currentFrame();
    if (frame.isNull())
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(pictureRect(), frame);
}

void RecordingReviewPlayerView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_player)
        m_player->setViewSize(event->size() * devicePixelRatioF());
}

} // namespace vl::recording
