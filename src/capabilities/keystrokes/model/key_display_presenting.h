#pragma once

// What draws the keystroke display: the overlay controller shows each content on the displays it
// targets and takes everything down on hide. Main thread only.
#include "capabilities/keystrokes/model/key_display_content.h"

#include <QList>
#include <QWidget>

#include <functional>

namespace vl::keystrokes {

class KeyDisplayPresenting {
public:
    virtual ~KeyDisplayPresenting() = default;

    // The overlay windows on screen now, in screen order.
    virtual QList<QWidget*> overlayWindows() const = 0;
    // Called by the presenter whenever its set of overlay windows changes.
    virtual std::function<void()>& onWindowsChange() = 0;
    // Draws the content on the displays it targets; `animated` asks for the short transition
    // (none while the desktop reduces motion), false for an immediate redraw.
    virtual void show(const KeyDisplayContent& content, bool animated) = 0;
    // Takes everything down.
    virtual void hide() = 0;
};

// Draws nothing: no windows, and it never calls onWindowsChange.
class InertKeyDisplayPresenter final : public KeyDisplayPresenting {
public:
    QList<QWidget*> overlayWindows() const override { return {}; }
    std::function<void()>& onWindowsChange() override { return m_onWindowsChange; }
    void show(const KeyDisplayContent&, bool) override {}
    void hide() override {}

private:
    std::function<void()> m_onWindowsChange;
};

} // namespace vl::keystrokes
