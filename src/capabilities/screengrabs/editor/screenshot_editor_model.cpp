#include "capabilities/screengrabs/editor/screenshot_editor_model.h"

namespace vl::screengrabs {

void ScreenshotEditorModel::setTool(ScreenshotEditorTool tool)
{
    const bool differs = tool != m_tool;
    m_tool = tool;
    if (differs)
        Q_EMIT observedChanged();
    Q_EMIT changed();
}

void ScreenshotEditorModel::setColor(ScreenshotAnnotationColor color)
{
    const bool differs = color != m_color;
    m_color = color;
    if (differs)
        Q_EMIT observedChanged();
    Q_EMIT changed();
}

void ScreenshotEditorModel::setHistory(ScreenshotEditorHistory history)
{
    const bool differs = !(history == m_history);
    m_history = std::move(history);
    if (differs)
        Q_EMIT observedChanged();
    Q_EMIT changed();
}

void ScreenshotEditorModel::setEditingText(bool editing)
{
    if (editing == m_isEditingText)
        return;
    m_isEditingText = editing;
    Q_EMIT observedChanged();
}

void ScreenshotEditorModel::add(const ScreenshotAnnotation& annotation)
{
    if (annotation.isWorthKeeping()) {
        m_history.record();
        m_history.annotations.push_back(annotation);
    }
    Q_EMIT observedChanged();
    Q_EMIT changed();
}

void ScreenshotEditorModel::undo()
{
    m_history.undo();
    Q_EMIT observedChanged();
    Q_EMIT changed();
}

void ScreenshotEditorModel::redo()
{
    m_history.redo();
    Q_EMIT observedChanged();
    Q_EMIT changed();
}

} // namespace vl::screengrabs
