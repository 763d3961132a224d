#pragma once
// A small review model and player for the edit widgets' tests: edits with undo steps counted, the
// drag protocol, and a player that counts pauses.
#include "recording/edit/ui/recording_review_model.h"

#include <QList>

namespace vl::recording::testing {

class SimpleReviewModel final : public RecordingReviewModeling {
public:
    explicit SimpleReviewModel(RecordingEdits edits, std::optional<QSize> pixelSize = QSize(1920, 1080))
        : m_edits(std::move(edits)), m_pixelSize(pixelSize)
    {
    }

    std::optional<RecordingEditTool> currentTool;
    bool editable = true;
    QList<RecordingEdits> undoStack;

    std::optional<RecordingEditTool> tool() const override { return currentTool; }
    int selectedDisplay() const override { return 0; }
    const RecordingEdits& edits() const override { return m_edits; }
    void setEditsInPlace(const RecordingEdits& edits) override
    {
        m_edits = edits;
        Q_EMIT changed();
    }
    const std::optional<RecordingEdits>& editsBeforeDrag() const override { return m_before; }
    bool canEdit() const override { return editable; }
    std::optional<QSize> selectedVideoPixelSize() const override { return m_pixelSize; }
    std::optional<int> selectedBlurID() const override { return m_selectedBlur; }
    void setSelectedBlurID(std::optional<int> id) override
    {
        if (id != m_selectedBlur) {
            m_selectedBlur = id;
            Q_EMIT changed();
        }
    }
    RecordingBlurStrength nextBlurStrength() const override { return m_strength; }
    void setNextBlurStrength(RecordingBlurStrength strength) override
    {
        m_strength = strength;
        Q_EMIT changed();
    }
    std::optional<RecordingTimeRange> selection;
    std::optional<RecordingTimeRange> trimSelection() const override { return selection; }
    void cutSection(const RecordingTimeRange& range) override
    {
        if (!editable)
            return;
        finishEditDrag();
        RecordingEdits next = m_edits;
        if (next.addCut(range.start, range.end))
            apply(next);
    }
    void resetTrim() override
    {
        if (!editable)
            return;
        finishEditDrag();
        RecordingEdits next = m_edits;
        next.cuts.clear();
        next.setTrim(0, next.duration);
        apply(next);
    }
    void beginEditDrag() override
    {
        if (editable && !m_before)
            m_before = m_edits;
    }
    void finishEditDrag() override
    {
        if (!m_before)
            return;
        const RecordingEdits before = *m_before;
        m_before.reset();
        if (!(before == m_edits))
            undoStack.append(before);
        Q_EMIT changed();
    }
    void addBlurFromDrag(const QRectF& rect) override
    {
        if (!editable)
            return;
        finishEditDrag();
        RecordingEdits next = m_edits;
        if (const auto id = next.addBlur(m_strength, 0, rect)) {
            undoStack.append(m_edits);
            m_edits = next;
            m_selectedBlur = id;
            Q_EMIT changed();
        }
    }
    void toggleTool(RecordingEditTool tool) override
    {
        if (!editable)
            return;
        finishEditDrag();
        currentTool = currentTool == tool ? std::nullopt : std::optional(tool);
        Q_EMIT changed();
    }
    void setCropAspect(RecordingCropAspect aspect, int display, std::optional<QRectF> crop) override
    {
        RecordingEdits next = m_edits;
        next.setCrop(crop, aspect, display);
        apply(next);
    }
    void resetCrop(int display) override
    {
        RecordingEdits next = m_edits;
        next.setCrop(std::nullopt, std::nullopt, display);
        apply(next);
    }
    void setBlurStrength(int id, int display, RecordingBlurStrength strength) override
    {
        RecordingEdits next = m_edits;
        next.setBlurStrength(id, display, strength);
        apply(next);
    }
    void deleteSelectedBlur() override
    {
        if (!m_selectedBlur)
            return;
        RecordingEdits next = m_edits;
        next.removeBlur(*m_selectedBlur, 0);
        m_selectedBlur.reset();
        apply(next);
    }

private:
    void apply(const RecordingEdits& next)
    {
        if (next == m_edits)
            return;
        undoStack.append(m_edits);
        m_edits = next;
        Q_EMIT changed();
    }

    RecordingEdits m_edits;
    std::optional<QSize> m_pixelSize;
    std::optional<RecordingEdits> m_before;
    std::optional<int> m_selectedBlur;
    RecordingBlurStrength m_strength = RecordingBlurStrength::high;
};

class FakePlayer final : public RecordingReviewPlaying {
public:
    int pauses = 0;
    double time = 0;
    void pause() override { ++pauses; }
    double recordingTime() const override { return time; }
};

} // namespace vl::recording::testing
