#pragma once
// The whole content of the review window, top to bottom: the bar, the player area (the recording
// as it will be saved, the scrubbing still over it, the crop and blur overlays, and at its top the
// export failure banner, a failure line or the nothing-kept notice), and the trim timeline while
// the trim or blur tool is chosen. It pauses the player when the review starts working or the crop
// tool is chosen, and keeps the playback showing the selected display with the current edits.
#include "recording/edit/recording_export_failure.h"
#include "recording/review/recording_review.h"
#include "recording/review/recording_review_playback.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;

namespace vl::recording {

class RecordingReviewModel;
class RecordingWindowBar;
class RecordingTrimTimeline;
class RecordingEditOverlay;
class RecordingExportFailureBanner;

// The text over the player for a review failure, and for a blank.
QString reviewFailureText(RecordingReviewFailure failure);
QString playbackBlankText(RecordingReviewPlayback::Blank blank);

// The player area: the video, the still, the overlays and the message at its top.
class RecordingReviewPlayerArea final : public QWidget {
    Q_OBJECT
public:
    RecordingReviewPlayerArea(RecordingReviewModel& model, RecordingReviewPlayback* playback, QWidget* parent = nullptr);

    QWidget* playerView() const;
    QLabel* blankLabel() const { return m_blank; }
    QLabel* messageLabel() const { return m_message; }
    RecordingExportFailureBanner* banner() const { return m_banner; }
    RecordingEditOverlay* overlay() const { return m_overlay; }
    QWidget* previewStill() const { return m_still; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void showSelection();
    void layoutChildren();

    RecordingReviewModel& m_model;
    QPointer<RecordingReviewPlayback> m_playback;
    QWidget* m_still = nullptr;
    RecordingEditOverlay* m_overlay = nullptr;
    QLabel* m_blank = nullptr;
    QLabel* m_message = nullptr;
    RecordingExportFailureBanner* m_banner = nullptr;
    std::optional<RecordingExportFailure> m_bannerFailure;
    // What the playback was last asked to show.
    int m_shownDisplay = -1;
    int m_shownRevision = -1;
    std::optional<std::optional<RecordingEditTool>> m_shownTool;
};

class RecordingWindowView final : public QWidget {
    Q_OBJECT
public:
    RecordingWindowView(RecordingReviewModel& model, RecordingReviewPlayback* playback, QWidget* parent = nullptr);

    RecordingWindowBar* bar() const { return m_bar; }
    RecordingReviewPlayerArea* playerArea() const { return m_area; }
    // Present while the trim or blur tool is chosen.
    RecordingTrimTimeline* timeline() const { return m_timeline; }

private:
    void refresh();

    RecordingReviewModel& m_model;
    QPointer<RecordingReviewPlayback> m_playback;
    RecordingWindowBar* m_bar;
    RecordingReviewPlayerArea* m_area;
    RecordingTrimTimeline* m_timeline = nullptr;
    bool m_wasWorking = false;
    std::optional<RecordingEditTool> m_tool;
};

} // namespace vl::recording
