#pragma once
// The row of edit controls under the review video: the three tool buttons, then the options of
// the chosen tool (trim: Cut Section, the length, Reset Trim; crop: the aspect and Reset Crop;
// blur: the strength and Delete), in a wide form with texts or, when that does not fit, a narrow
// form with symbols. Keeps no state: everything comes from the review model.
#include <QPointer>
#include <QWidget>
#include <array>

class QAbstractButton;
class QHBoxLayout;
class QLabel;

namespace vl::app {
class ScreengrabsEditorToolButton;
}

namespace vl::recording {

class RecordingReviewModeling;

class RecordingEditToolsBar final : public QWidget {
    Q_OBJECT
public:
    explicit RecordingEditToolsBar(RecordingReviewModeling& model, QWidget* parent = nullptr);

    app::ScreengrabsEditorToolButton* toolButton(int index) const { return m_tools[size_t(index)]; }
    // The options row shown now (wide or narrow), or null without a tool.
    QWidget* shownOptions() const;
    bool showsWideOptions() const;
    // "Length 1:05 of 1:00:00".
    QString lengthText() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void chooseForm();
    QWidget* buildOptions(bool showsText);

    RecordingReviewModeling& m_model;
    std::array<app::ScreengrabsEditorToolButton*, 3> m_tools{};
    QHBoxLayout* m_row = nullptr;
    QPointer<QWidget> m_wide;
    QPointer<QWidget> m_narrow;
};

} // namespace vl::recording
