#pragma once

// The recording controls of a take: the floating control bar, shown on the recorded region's
// display while the take is starting, running or paused and hidden in every other phase. The bar
// keeps the user's position per display. Main thread only.
#include "recording/control/control_bar_model.h"
#include "recording/control/control_bar_placement.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

namespace vl::recording {

class ControlBarView;

class RecordingControls final : public QObject {
    Q_OBJECT
public:
    struct Environment {
        platform::UserDefaults* defaults = nullptr;
        support::Scheduler* scheduler = nullptr;
        // The connected screens now; the visible frame of a display (its work area), y-up.
        std::function<RecordingScreenLayout()> screens;
        std::function<QRectF(const RecordingScreen&)> visibleFrame;
        bool ordersPanelIn = true;
    };

    RecordingControls(RecordingController& controller, Environment environment, QObject* parent = nullptr);
    ~RecordingControls() override;

    ControlBarModel& model() const { return *m_model; }
    QWidget* panel() const { return m_panel; }
    ControlBarView* view() const { return m_view; }
    bool isShown() const { return m_isShown; }
    // The bar's frame in global y-up points while shown.
    std::optional<QRectF> barFrame() const;

    void updateBar(const RecordingPhase& phase);
    void togglePause();
    void stopFromBar();

private:
    void show();
    void hide();

    RecordingController& m_controller;
    Environment m_env;
    std::unique_ptr<ControlBarModel> m_model;
    ControlBarPlacement m_placement;
    QPointer<QWidget> m_panel;
    QPointer<ControlBarView> m_view;
    QTimer m_tick;
    bool m_isShown = false;
    std::optional<QRectF> m_frame;
};

} // namespace vl::recording
