#include "framework/screen_picker/screen_picker.h"

#include "framework/screen_picker/screen_picker_view.h"

#include <QCursor>

#include <cstdlib>

namespace vl::app {

ScreenPicker::ScreenPicker(std::vector<ScreenPickerStill> stills, WindowFrameAt windowFrameAt, QObject* parent)
    : QObject(parent)
    , m_stills(std::move(stills))
    , m_windowFrameAt(std::move(windowFrameAt))
{
}

ScreenPicker::~ScreenPicker()
{
    for (const auto& view : m_views)
        delete view.data();
}

void ScreenPicker::start(std::function<void(std::optional<ScreenPick>)> done)
{
    m_done = std::move(done);
    if (m_stills.empty()) {
        finish(std::nullopt);
        return;
    }
    // The window under the pointer shows at once, before the pointer first moves (and before the
    // picker's own windows cover it).
    m_current = QCursor::pos();
    if (m_windowFrameAt)
        m_hovered = m_windowFrameAt(m_current);
    for (const ScreenPickerStill& still : m_stills) {
        auto* view = new ScreenPickerView(*this, still.frame, still.image);
        m_views.emplace_back(view);
        view->show();
    }
    // The first (primary) display takes the keyboard, so Escape reaches the picker.
    m_views.front()->activateWindow();
    m_views.front()->raise();
    m_views.front()->setFocus();
    // Windows that bypass the window manager get no focus from it: take the keyboard outright.
    m_views.front()->grabKeyboard();
}

void ScreenPicker::cancel()
{
    finish(std::nullopt);
}

void ScreenPicker::finish(std::optional<ScreenPick> pick)
{
    // Later: the pick may come from inside one of the views' own event handlers.
    for (const auto& view : m_views) {
        if (view) {
            view->releaseKeyboard();
            view->hide();
            view->deleteLater();
        }
    }
    m_views.clear();
    if (auto done = std::exchange(m_done, nullptr))
        done(pick);
}

std::optional<QRect> ScreenPicker::selection() const
{
    if (!m_pressedAt)
        return std::nullopt;
    // From the press to the pointer: a drag of 500 pixels covers 500 pixels.
    const QPoint from = *m_pressedAt;
    const QRect rect(QPoint(std::min(from.x(), m_current.x()), std::min(from.y(), m_current.y())),
                     QSize(std::abs(m_current.x() - from.x()), std::abs(m_current.y() - from.y())));
    if (rect.width() < clickSlop && rect.height() < clickSlop)
        return std::nullopt;
    return rect;
}

void ScreenPicker::pressed(QPoint global)
{
    m_pressedAt = global;
    m_current = global;
    updateViews();
}

void ScreenPicker::moved(QPoint global)
{
    m_current = global;
    if (!m_pressedAt && m_windowFrameAt)
        m_hovered = m_windowFrameAt(global);
    updateViews();
}

void ScreenPicker::released(QPoint global)
{
    m_current = global;
    if (!m_pressedAt)
        return;
    if (const auto area = selection()) {
        finish(ScreenPick{ScreenPick::Kind::area, *area});
        return;
    }
    m_pressedAt.reset();
    const auto window = m_windowFrameAt ? m_windowFrameAt(global) : std::nullopt;
    if (window && !window->isEmpty())
        finish(ScreenPick{ScreenPick::Kind::window, *window});
    else
        finish(std::nullopt);
}

void ScreenPicker::updateViews()
{
    for (const auto& view : m_views) {
        if (view)
            view->update();
    }
}

} // namespace vl::app
