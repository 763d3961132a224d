#pragma once
// The transparent layer over the review video: the crop overlay while the crop tool is chosen,
// the blur overlay while the blur tool is, nothing for the trim tool or no tool. Changing the tool
// replaces the overlay, which closes its open drag as one undo step.
#include "recording/edit/ui/recording_edit_tool.h"

#include <QPointer>
#include <QWidget>
#include <optional>

namespace vl::recording {

class RecordingReviewModeling;
class RecordingReviewPlaying;

class RecordingEditOverlay final : public QWidget {
    Q_OBJECT
public:
    RecordingEditOverlay(RecordingReviewModeling& model, RecordingReviewPlaying* playback, QWidget* parent = nullptr);

    // The overlay of the chosen tool, or none.
    QWidget* currentOverlay() const { return m_current; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();

    RecordingReviewModeling& m_model;
    QPointer<RecordingReviewPlaying> m_playback;
    std::optional<RecordingEditTool> m_shownTool;
    QPointer<QWidget> m_current;
};

} // namespace vl::recording
