#pragma once

// The key display's presenter on the desktop: the engine's content turned into what the overlay
// panels draw, handed to the overlay controller, whose shown windows it reports.
#include "capabilities/keystrokes/model/key_display_presenting.h"
#include "capabilities/keystrokes/ui/key_display_overlay_controller.h"

#include <memory>

namespace vl::keystrokes {

// What the overlay panels draw of the engine's content, and the screens in the overlay's terms.
OverlayContent overlayContent(const KeyDisplayContent& content);
std::vector<OverlayScreen> overlayScreens(const std::vector<KeyDisplayScreen>& screens);

class KeyDisplayOverlayPresenter final : public KeyDisplayPresenting {
public:
    // The environment's screens default to the desktop's (KeyDisplayScreen::all).
    explicit KeyDisplayOverlayPresenter(KeyDisplayOverlayController::Environment environment);
    ~KeyDisplayOverlayPresenter() override;

    QList<QWidget*> overlayWindows() const override { return m_controller->overlayWindows(); }
    std::function<void()>& onWindowsChange() override { return m_controller->onWindowsChange; }
    void show(const KeyDisplayContent& content, bool animated) override;
    void hide() override { m_controller->hide(); }

    KeyDisplayOverlayController& controller() { return *m_controller; }

private:
    std::unique_ptr<KeyDisplayOverlayController> m_controller;
};

} // namespace vl::keystrokes
