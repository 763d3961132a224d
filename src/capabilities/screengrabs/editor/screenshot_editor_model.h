#pragma once

// The state of one open editor that the canvas, the bar and the window share: the tool, the
// colour, the marks with their history, and whether a text is being typed. `changed()` is the
// redraw call (after every assignment, equal or not); `observedChanged()` only on a real change.
#include "capabilities/screengrabs/editor/screenshot_annotation.h"

#include <QObject>

namespace vl::screengrabs {

class ScreenshotEditorModel final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    ScreenshotEditorTool tool() const { return m_tool; }
    void setTool(ScreenshotEditorTool tool);
    ScreenshotAnnotationColor color() const { return m_color; }
    void setColor(ScreenshotAnnotationColor color);
    const ScreenshotEditorHistory& history() const { return m_history; }
    void setHistory(ScreenshotEditorHistory history);
    bool isEditingText() const { return m_isEditingText; }
    void setEditingText(bool editing);

    // Offers a finished mark; one too small is dropped.
    void add(const ScreenshotAnnotation& annotation);
    void undo();
    void redo();

Q_SIGNALS:
    // Redraw.
    void changed();
    void observedChanged();

private:
    ScreenshotEditorTool m_tool = ScreenshotEditorTool::arrow;
    ScreenshotAnnotationColor m_color = ScreenshotAnnotationColor::red;
    ScreenshotEditorHistory m_history;
    bool m_isEditingText = false;
};

} // namespace vl::screengrabs
