#pragma once
// The playback of a review window: one movie player showing the selected display as it will be
// saved (trimmed, cuts left out, cropped, blurred), the position on the recording's own clock, a
// still for scrubbing and the filmstrip of the shown file, and a blank when nothing can play.
// Two clocks: recording time (the movie as recorded, the clock of the edits) and kept time (the
// kept ranges laid end to end, the player's clock). Main thread only; stills and the filmstrip are
// read on workers.
#include "platform/media/frame_reader.h"
#include "platform/media/movie_player.h"
#include "recording/edit/recording_edits.h"
#include "recording/edit/recording_frame_editor.h"
#include "recording/edit/ui/recording_review_model.h"
#include "recording/engine/model/recording_take.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QThreadPool>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace vl::recording {

class RecordingReviewPlayerView;

class RecordingReviewPlayback final : public RecordingReviewPlaying {
    Q_OBJECT
public:
    enum class Blank { nothingKept, cannotPlay };
    // Opens a file's frame reader on a worker; throws platform::MediaError.
    using ReaderOpener = std::function<std::unique_ptr<platform::FrameReader>(const QString& file)>;

    RecordingReviewPlayback(std::unique_ptr<platform::MoviePlayer> player, ReaderOpener openReader,
                            QObject* parent = nullptr);
    ~RecordingReviewPlayback() override;

    // The view that shows the player, made once; whoever puts it in a window owns it from then on.
    RecordingReviewPlayerView* view();
    platform::MoviePlayer& player() { return *m_player; }

    double recordingTime() const override { return m_recordingTime; }
    const QImage& previewFrame() const { return m_previewFrame; }
    const QList<QImage>& filmstrip() const { return m_filmstrip; }
    std::optional<Blank> blank() const { return m_blank; }
    // Kept ranges of the loaded item in recording time; empty while nothing is loaded.
    const QList<RecordingTimeRange>& kept() const { return m_kept; }
    bool isLoading() const { return m_loading; }

    // Loads that display's movie with those edits unless it is what shows already. `showsCrop` is
    // false while the crop tool is chosen, so that the whole frame shows under its handles.
    void show(const RecordingVideo& video, int display, const std::optional<RecordingEdits>& edits, bool showsCrop);
    void seek(double recordingTime);
    void togglePlayback();
    void pause() override;
    // Makes the still of the recorded file at t (±0.1 s), full size, into previewFrame.
    void requestPreviewFrame(double t);
    // Cancels pending stills and empties previewFrame.
    void dropPreview();
    // Unloads everything; recordingTime stays.
    void stop();

    // Whether the edits change what that display plays (the crop only when it counts).
    static bool changesPlayback(const RecordingEdits& edits, int display, bool cropCounts);
    // The edits reduced to what that display plays: other displays cleared, its crop kept only when
    // shown, aspect free.
    static RecordingEdits playbackEdits(const RecordingEdits& edits, int display, bool showsCrop);
    // Kept time of a recording time on those kept ranges: a time inside a cut or before the first
    // range goes to the next range's start, a time after them to their total length.
    // The player's frame filter of an edited display: the editor of the full frame applied to the
    // scaled frame the player hands over, and the crop as the part the picture shows.
    static void setFrameFilter(platform::MoviePlayerItem& item, const RecordingFrameEditor& editor);
    // The editor of a full frame, made for the same frame scaled to `size`.
    static RecordingFrameEditor editorAtSize(const RecordingFrameEditor& editor, QSize size);
    static double keptTime(const QList<RecordingTimeRange>& kept, double recordingTime);
    // The 24 times of the filmstrip of a movie of that length: the middles of 24 equal slices.
    static QList<double> filmstripTimes(double duration);
    // The filmstrip of a movie: at each time the key frame within half a second before it when
    // there is one, else the frame at the time, at most 240 × 150; times that fail are skipped.
    // None when `cancelled` answers true between images.
    static std::optional<QList<QImage>> filmstripImages(platform::FrameReader& reader, double duration,
                                                        const std::function<bool()>& cancelled = {});

Q_SIGNALS:
    void previewFrameChanged();
    void filmstripChanged();
    void blankChanged();

private:
    void setRecordingTime(double t);
    void setBlank(std::optional<Blank> blank);
    void showBlank(Blank blank);
    void restartFilmstrip(const QString& file, double duration);
    void playerLoaded(bool ok);
    void playerMoved();

    std::unique_ptr<platform::MoviePlayer> m_player;
    ReaderOpener m_openReader;
    QPointer<RecordingReviewPlayerView> m_view;
    double m_recordingTime = 0;
    QImage m_previewFrame;
    QList<QImage> m_filmstrip;
    std::optional<Blank> m_blank;
    std::optional<QString> m_shown;
    std::optional<RecordingEdits> m_shownEdits;
    int m_shownDisplay = 0;
    bool m_shownCrop = true;
    QList<RecordingTimeRange> m_kept;
    int m_generation = 0;
    // The load the player is busy with: its kept ranges and where to resume.
    bool m_loading = false;
    // Playback was asked for while loading.
    bool m_playsWhenLoaded = false;
    QList<RecordingTimeRange> m_pendingKept;
    std::optional<double> m_pendingResume;

    // Stills: one reader per shown file, on a worker of their own; a newer request or a drop
    // raises the number and older results are dropped.
    QThreadPool m_previewWorker;
    std::shared_ptr<std::atomic<int>> m_previewRequest = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::shared_ptr<platform::FrameReader>> m_previewReaderSlot;
    std::optional<QString> m_previewFile;
    // The filmstrip's task: cancelled by raising the number.
    QThreadPool m_filmstripWorker;
    std::shared_ptr<std::atomic<int>> m_filmstripRun = std::make_shared<std::atomic<int>>(0);
};

// The player's picture, aspect-fit on black; tells the player the size it shows pictures at.
class RecordingReviewPlayerView final : public QWidget {
    Q_OBJECT
public:
    explicit RecordingReviewPlayerView(platform::MoviePlayer& player, QWidget* parent = nullptr);
    // Where the picture lies in the view.
    QRect pictureRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QPointer<platform::MoviePlayer> m_player;
};

} // namespace vl::recording
