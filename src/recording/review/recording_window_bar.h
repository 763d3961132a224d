#pragma once
// The strip of controls at the top of the review window: undo and redo, the question of an open
// confirmation, the action buttons, the edit tools, the export progress or a "Saving" indicator,
// and the display picker. It fills the editor bar shared with the screenshot editor from the
// review model on every change and keeps no state of its own. Key labels and help texts are the
// Linux ones (Esc, Ctrl+C, Return).
#include "framework/widgets/screengrabs_editor_bar.h"

#include <QWidget>

#include <optional>
#include <vector>

class QButtonGroup;
class QProgressBar;

namespace vl::recording {

class RecordingReviewModel;
class RecordingEditToolsBar;
class RecordingExportProgress;

// Which display of a take of several displays is reviewed; nothing for a take of one.
class RecordingReviewDisplayPicker final : public QWidget {
    Q_OBJECT
public:
    explicit RecordingReviewDisplayPicker(RecordingReviewModel& model, QWidget* parent = nullptr);
    QList<QAbstractButton*> segments() const;

private:
    void refresh();

    RecordingReviewModel& m_model;
    QButtonGroup* m_group;
};

class RecordingWindowBar final : public QWidget {
    Q_OBJECT
public:
    explicit RecordingWindowBar(RecordingReviewModel& model, QWidget* parent = nullptr);

    // What the bar shows for the model as it stands.
    static std::optional<QString> question(const RecordingReviewModel& model);
    static std::vector<app::ScreengrabsEditorAction> actions(RecordingReviewModel& model);
    static std::optional<app::ScreengrabsEditorHistory> history(RecordingReviewModel& model);

    app::ScreengrabsEditorBar* editorBar() const { return m_bar; }
    RecordingReviewDisplayPicker* displayPicker() const { return m_picker; }
    RecordingEditToolsBar* tools() const { return m_tools; }
    QProgressBar* savingIndicator() const { return m_saving; }
    RecordingExportProgress* exportProgress() const { return m_progress; }

private:
    void refresh();

    RecordingReviewModel& m_model;
    app::ScreengrabsEditorBar* m_bar;
    RecordingEditToolsBar* m_tools;
    RecordingExportProgress* m_progress;
    QProgressBar* m_saving;
    RecordingReviewDisplayPicker* m_picker;
};

} // namespace vl::recording
