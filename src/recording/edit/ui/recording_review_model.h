#pragma once
// What the edit widgets use of the review window's model and player. The review window implements
// them; the widgets only read them and act through their operations. Main thread only.
#include "recording/edit/recording_edits.h"
#include "recording/edit/ui/recording_edit_tool.h"

#include <QObject>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <optional>

namespace vl::recording {

class RecordingReviewModeling : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual std::optional<RecordingEditTool> tool() const = 0;
    virtual int selectedDisplay() const = 0;
    virtual const RecordingEdits& edits() const = 0;
    // Written in place during a drag: no undo step, no new revision; notifies.
    virtual void setEditsInPlace(const RecordingEdits& edits) = 0;
    virtual const std::optional<RecordingEdits>& editsBeforeDrag() const = 0;
    virtual bool canEdit() const = 0;
    // The selected video's pixel size; none without a video.
    virtual std::optional<QSize> selectedVideoPixelSize() const = 0;
    virtual std::optional<int> selectedBlurID() const = 0;
    virtual void setSelectedBlurID(std::optional<int> id) = 0;
    virtual RecordingBlurStrength nextBlurStrength() const = 0;
    virtual void setNextBlurStrength(RecordingBlurStrength strength) = 0;

    // The time range chosen on the trim timeline, if any.
    virtual std::optional<RecordingTimeRange> trimSelection() const = 0;
    virtual void cutSection(const RecordingTimeRange& range) = 0;
    virtual void resetTrim() = 0;

    virtual void beginEditDrag() = 0;
    virtual void finishEditDrag() = 0;
    virtual void addBlurFromDrag(const QRectF& rect) = 0;
    virtual void toggleTool(RecordingEditTool tool) = 0;
    virtual void setCropAspect(RecordingCropAspect aspect, int display, std::optional<QRectF> crop) = 0;
    virtual void resetCrop(int display) = 0;
    virtual void setBlurStrength(int id, int display, RecordingBlurStrength strength) = 0;
    virtual void deleteSelectedBlur() = 0;

    // Derived, shared by every implementation.
    RecordingDisplayEdits selectedDisplayEdits() const;
    QRectF visibleUnitRect() const;
    QRect selectedCropPixels() const;

Q_SIGNALS:
    // Anything the widgets read changed.
    void changed();
};

class RecordingReviewPlaying : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void pause() = 0;
    // Seconds of the recording.
    virtual double recordingTime() const = 0;

Q_SIGNALS:
    void recordingTimeChanged();
};

} // namespace vl::recording
