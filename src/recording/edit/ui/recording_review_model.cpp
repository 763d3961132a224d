#include "recording/edit/ui/recording_review_model.h"

namespace vl::recording {

RecordingDisplayEdits RecordingReviewModeling::selectedDisplayEdits() const
{
    const int display = selectedDisplay();
    const auto& displays = edits().displays;
    return display >= 0 && display < displays.size() ? displays[display] : RecordingDisplayEdits{};
}

QRectF RecordingReviewModeling::visibleUnitRect() const
{
    const auto crop = selectedDisplayEdits().crop;
    if (tool() == RecordingEditTool::crop || !crop || !selectedVideoPixelSize())
        return QRectF(0, 0, 1, 1);
    return *crop;
}

QRect RecordingReviewModeling::selectedCropPixels() const
{
    const QSize size = selectedVideoPixelSize().value_or(QSize(0, 0));
    return selectedDisplayEdits().cropPixelRect(size.width(), size.height());
}

} // namespace vl::recording
