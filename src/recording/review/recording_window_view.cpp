#include "recording/review/recording_window_view.h"

#include "recording/edit/ui/recording_edit_overlay.h"
#include "recording/edit/ui/recording_export_progress.h"
#include "recording/review/recording_review_model.h"
#include "recording/review/recording_trim_timeline.h"
#include "recording/review/recording_window_bar.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace vl::recording {

namespace {

// A still of the recorded file laid over the video while a trim handle is dragged.
class PreviewStill final : public QWidget {
public:
    PreviewStill(RecordingReviewPlayback* playback, QWidget* parent) : QWidget(parent), m_playback(playback)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(QStringLiteral("screencast.review.previewStill"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        if (!m_playback || m_playback->previewFrame().isNull())
            return;
        const QImage& image = m_playback->previewFrame();
        const QSize size = image.size().scaled(this->size(), Qt::KeepAspectRatio);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size), image);
    }

private:
    QPointer<RecordingReviewPlayback> m_playback;
};

QLabel* capsuleLabel(QWidget* parent, const QString& identifier)
{
    auto* label = new QLabel(parent);
    label->setObjectName(identifier);
    QFont font = label->font();
    font.setPixelSize(12);
    label->setFont(font);
    label->setContentsMargins(10, 6, 10, 6);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->hide();
    return label;
}

} // namespace

QString reviewFailureText(RecordingReviewFailure failure)
{
    switch (failure) {
    case RecordingReviewFailure::invalidRepository:
        return QStringLiteral("Type the repository as owner/name, like quillmore/vellumet.");
    case RecordingReviewFailure::recordingMissing:
        return QStringLiteral("Couldn’t save the recording: it was moved or deleted.");
    case RecordingReviewFailure::diskFull:
        return QStringLiteral("Couldn’t save the recording: the disk is full.");
    case RecordingReviewFailure::metadataFailed:
        return QStringLiteral("Couldn’t save the recording: its folder can’t be written to.");
    case RecordingReviewFailure::copyFailed:
        return QStringLiteral("Couldn’t copy the recording.");
    case RecordingReviewFailure::deleteFailed:
        return QStringLiteral("Couldn’t delete the recording.");
    case RecordingReviewFailure::trashFailed:
        return QStringLiteral("Couldn’t move the recording to the Trash.");
    }
    return {};
}

QString playbackBlankText(RecordingReviewPlayback::Blank blank)
{
    return blank == RecordingReviewPlayback::Blank::nothingKept ? QStringLiteral("Nothing of this display is in the kept part.")
                                                                : QStringLiteral("Couldn’t play the edited recording.");
}

// ---- player area -----------------------------------------------------------------------------

RecordingReviewPlayerArea::RecordingReviewPlayerArea(RecordingReviewModel& model, RecordingReviewPlayback* playback, QWidget* parent)
    : QWidget(parent), m_model(model), m_playback(playback)
{
    setObjectName(QStringLiteral("screencast.review.playerArea"));
    setAccessibleName(tr("Recording"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (playback)
        playback->view()->setParent(this);
    m_still = new PreviewStill(playback, this);
    m_still->hide();
    m_blank = new QLabel(this);
    m_blank->setObjectName(QStringLiteral("screencast.review.playerBlank"));
    m_blank->setAlignment(Qt::AlignCenter);
    m_blank->setStyleSheet(QStringLiteral("QLabel { background: black; color: rgba(255, 255, 255, 204); font-size: 13px; }"));
    m_blank->hide();
    m_message = capsuleLabel(this, QStringLiteral("screencast.review.failure"));
    connect(&model, &RecordingReviewModeling::changed, this, &RecordingReviewPlayerArea::refresh);
    if (playback) {
        connect(playback, &RecordingReviewPlayback::blankChanged, this, &RecordingReviewPlayerArea::refresh);
        connect(playback, &RecordingReviewPlayback::previewFrameChanged, this, &RecordingReviewPlayerArea::refresh);
    }
    refresh();
}

QWidget* RecordingReviewPlayerArea::playerView() const
{
    return m_playback ? m_playback->view() : nullptr;
}

void RecordingReviewPlayerArea::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    showSelection();
}

void RecordingReviewPlayerArea::showSelection()
{
    if (!m_playback || !isVisible())
        return;
    const int display = m_model.selectedDisplay();
    const int revision = m_model.editRevision();
    const std::optional<RecordingEditTool> tool = m_model.tool();
    if (m_shownTool && display == m_shownDisplay && revision == m_shownRevision && *m_shownTool == tool)
        return;
    m_shownDisplay = display;
    m_shownRevision = revision;
    m_shownTool = tool;
    if (const std::optional<RecordingVideo> video = m_model.selectedVideo())
        m_playback->show(*video, display, m_model.edits(), tool != RecordingEditTool::crop);
}

void RecordingReviewPlayerArea::refresh()
{
    showSelection();
    const std::optional<RecordingEditTool> tool = m_model.tool();
    const bool overlays = tool == RecordingEditTool::crop || tool == RecordingEditTool::blur;
    if (overlays && !m_overlay) {
        m_overlay = new RecordingEditOverlay(m_model, m_playback.data(), this);
        m_overlay->show();
    } else if (!overlays && m_overlay) {
        delete m_overlay;
        m_overlay = nullptr;
    }
    m_still->setVisible(m_playback && !m_playback->previewFrame().isNull());
    const std::optional<RecordingReviewPlayback::Blank> blank = m_playback ? m_playback->blank() : std::nullopt;
    m_blank->setVisible(blank.has_value());
    if (blank)
        m_blank->setText(playbackBlankText(*blank));

    const std::optional<RecordingExportFailure> exportFailure = m_model.exportFailure();
    if (exportFailure != m_bannerFailure) {
        delete m_banner;
        m_banner = nullptr;
        m_bannerFailure = exportFailure;
        if (exportFailure) {
            QPointer<RecordingReviewModel> model(&m_model);
            m_banner = new RecordingExportFailureBanner(
                *exportFailure,
                [model] {
                    if (model)
                        model->save(false, true, false, std::nullopt);
                },
                [model] {
                    if (model)
                        model->save(model->exportWasCopying(), true, true, model->exportWasPreparing());
                },
                this);
            m_banner->show();
        }
    }
    // One message at a time: the banner, else a failure, else the nothing-kept notice.
    std::optional<QString> message;
    bool isFailure = false;
    if (!exportFailure) {
        if (const std::optional<RecordingReviewFailure> failure = m_model.failure()) {
            message = reviewFailureText(*failure);
            isFailure = true;
        } else {
            message = m_model.nothingKeptNotice();
        }
    }
    m_message->setVisible(message.has_value());
    if (message) {
        m_message->setText(*message);
        m_message->setObjectName(isFailure ? QStringLiteral("screencast.review.failure") : QStringLiteral("screencast.review.nothingKept"));
        m_message->setStyleSheet(QStringLiteral("QLabel { color: %1; background: rgba(40, 40, 44, 235); border-radius: 14px; }")
                                     .arg(isFailure ? QStringLiteral("#ff453a") : QStringLiteral("#f2f2f2")));
    }
    layoutChildren();
    m_still->update();
}

void RecordingReviewPlayerArea::layoutChildren()
{
    if (QWidget* view = playerView())
        view->setGeometry(rect());
    m_still->setGeometry(rect());
    m_blank->setGeometry(rect());
    if (m_overlay)
        m_overlay->setGeometry(rect());
    if (m_banner) {
        const QSize size = m_banner->sizeHint().boundedTo(QSize(width() - 36, height() - 36));
        m_banner->setGeometry((width() - size.width()) / 2, 18, size.width(), size.height());
        m_banner->raise();
    }
    if (m_message->isVisible()) {
        m_message->setWordWrap(false);
        QSize size = m_message->sizeHint();
        if (size.width() > width() - 24) {
            m_message->setWordWrap(true);
            size = QSize(width() - 24, m_message->heightForWidth(width() - 24));
        }
        m_message->setGeometry((width() - size.width()) / 2, 12, size.width(), size.height());
        m_message->raise();
    }
}

void RecordingReviewPlayerArea::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

void RecordingReviewPlayerArea::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
}

// ---- window content --------------------------------------------------------------------------

RecordingWindowView::RecordingWindowView(RecordingReviewModel& model, RecordingReviewPlayback* playback, QWidget* parent)
    : QWidget(parent), m_model(model), m_playback(playback)
{
    setObjectName(QStringLiteral("screencast.review.content"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_bar = new RecordingWindowBar(model, this);
    m_area = new RecordingReviewPlayerArea(model, playback, this);
    layout->addWidget(m_bar);
    layout->addWidget(m_area, 1);
    m_wasWorking = model.isWorking();
    m_tool = model.tool();
    connect(&model, &RecordingReviewModeling::changed, this, &RecordingWindowView::refresh);
    refresh();
}

void RecordingWindowView::refresh()
{
    if (m_playback) {
        if (m_model.isWorking() && !m_wasWorking)
            m_playback->pause();
        if (m_model.tool() != m_tool) {
            m_playback->dropPreview();
            if (m_model.tool() == RecordingEditTool::crop)
                m_playback->pause();
        }
    }
    m_wasWorking = m_model.isWorking();
    m_tool = m_model.tool();
    if (m_model.showsTimeline() && !m_timeline) {
        m_timeline = new RecordingTrimTimeline(m_model, m_playback.data(), this);
        static_cast<QVBoxLayout*>(layout())->addWidget(m_timeline);
        m_timeline->show();
    } else if (!m_model.showsTimeline() && m_timeline) {
        delete m_timeline;
        m_timeline = nullptr;
    }
}

} // namespace vl::recording
