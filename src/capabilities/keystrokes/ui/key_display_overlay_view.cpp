#include "capabilities/keystrokes/ui/key_display_overlay_view.h"

#include "platform/overlay/desktop_compositing.h"

#include "capabilities/keystrokes/ui/click_ring.h"
#include "capabilities/keystrokes/ui/keystroke_drawing.h"
#include "capabilities/keystrokes/ui/keystroke_stack.h"
#include "platform/overlay/overlay_window_system.h"

#include <QBitmap>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <chrono>

namespace vl::keystrokes {

namespace {

constexpr auto frameInterval = std::chrono::milliseconds(16);
// A pixel drawn at least this faintly (of 255) belongs to the drawing's shape; soft shadow edges
// below it do not.
constexpr int shapeAlphaThreshold = 40;

} // namespace

KeyDisplayOverlayView::KeyDisplayOverlayView(KeyDisplayOverlayState& state, OverlayScreen screen,
                                             Environment environment, QWidget* parent)
    : QWidget(parent)
    , m_state(&state)
    , m_screen(std::move(screen))
    , m_environment(std::move(environment))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QString());
    resize(m_screen.frame.size().toSize());
    connect(&state, &KeyDisplayOverlayState::contentChanged, this, &KeyDisplayOverlayView::contentChanged);
    // Whatever is on screen when the view is made is drawn as it stands.
    m_lastLines = state.content();
    if (m_lastLines) {
        for (const OverlayClick& click : m_lastLines->clicks)
            m_rings.emplace(click.id, now());
    }
}

KeyDisplayOverlayView::~KeyDisplayOverlayView()
{
    m_frame.cancel();
}

QRectF KeyDisplayOverlayView::placementArea(const OverlayContent& content, const OverlayScreen& screen)
{
    const QRectF fallback = screen.visibleFrame.adjusted(32, 32, -32, -32);
    if (!content.anchor)
        return fallback;
    const QRectF anchor = content.anchor->normalized();
    const QRectF visible = anchor.intersected(screen.visibleFrame);
    if (!visible.isEmpty() && visible.width() > 64 && visible.height() > 64)
        return visible.adjusted(16, 16, -16, -16);
    const QRectF onScreen = anchor.intersected(screen.frame);
    if (!onScreen.isEmpty() && onScreen.width() > 0 && onScreen.height() > 0) {
        const double dx = std::min(onScreen.width() * 0.25, 16.0);
        const double dy = std::min(onScreen.height() * 0.25, 16.0);
        return onScreen.adjusted(dx, dy, -dx, -dy);
    }
    return fallback;
}

bool KeyDisplayOverlayView::showsLines(const OverlayContent& content, quint32 display)
{
    if (content.displays)
        return content.displays->contains(display);
    return content.pointerDisplay == display;
}

bool KeyDisplayOverlayView::showsClicks(const OverlayContent& content, quint32 display)
{
    return !content.displays || content.displays->contains(display);
}

std::shared_ptr<KeystrokeStack> KeyDisplayOverlayView::makeStack(const OverlayContent& content) const
{
    return std::make_shared<KeystrokeStack>(content.lines, content.style, content.position,
                                            KeystrokeMetrics::forSize(content.size));
}

QPointF KeyDisplayOverlayView::stackTopLeft(const OverlayContent& content, const KeystrokeStack& stack) const
{
    const QRectF area = placementArea(content, m_screen).translated(-m_screen.frame.topLeft());
    const QSizeF size = stack.size();
    double x = area.left();
    if (content.position == OverlayPosition::bottomCenter)
        x = area.center().x() - size.width() / 2;
    else if (content.position == OverlayPosition::bottomRight)
        x = area.right() - size.width();
    return {x, area.bottom() - size.height()};
}

std::optional<QRectF> KeyDisplayOverlayView::stackRect() const
{
    if (!m_state || !m_state->content() || !showsLines(*m_state->content(), m_screen.display)
        || m_state->content()->lines.empty())
        return std::nullopt;
    const auto stack = makeStack(*m_state->content());
    return QRectF(stackTopLeft(*m_state->content(), *stack), stack->size());
}

std::map<int, QPointF> KeyDisplayOverlayView::ringCentres() const
{
    std::map<int, QPointF> centres;
    if (!m_state || !m_state->content() || !showsClicks(*m_state->content(), m_screen.display))
        return centres;
    for (const OverlayClick& click : m_state->content()->clicks) {
        if (m_screen.frame.contains(click.location))
            centres.emplace(click.id, click.location - m_screen.frame.topLeft());
    }
    return centres;
}

bool KeyDisplayOverlayView::animates() const
{
    return m_environment.scheduler && m_environment.clock && m_environment.translucent()
        && !m_environment.reduceMotion();
}

QDateTime KeyDisplayOverlayView::now() const
{
    return m_environment.clock ? m_environment.clock->now() : QDateTime::currentDateTimeUtc();
}

double KeyDisplayOverlayView::progress(const QDateTime& since, double duration) const
{
    return std::clamp(double(since.msecsTo(now())) / 1000.0 / duration, 0.0, 1.0);
}

void KeyDisplayOverlayView::contentChanged(bool animated)
{
    const std::optional<OverlayContent>& content = m_state ? m_state->content() : std::nullopt;
    const bool fades = animated && animates();
    // Lines: new ones fade in, gone ones fade out where they stood.
    std::set<int> current;
    if (content) {
        for (const OverlayLine& line : content->lines)
            current.insert(line.id);
    }
    if (fades) {
        std::set<int> gone;
        if (m_lastLines) {
            for (const OverlayLine& line : m_lastLines->lines) {
                if (!current.contains(line.id))
                    gone.insert(line.id);
            }
        }
        if (!gone.empty() && m_lastLines && showsLines(*m_lastLines, m_screen.display)) {
            auto stack = makeStack(*m_lastLines);
            m_leaving = Leaving{stack, stackTopLeft(*m_lastLines, *stack), gone, now()};
        }
        for (const int id : current) {
            const bool known = m_lastLines
                && std::any_of(m_lastLines->lines.begin(), m_lastLines->lines.end(),
                               [id](const OverlayLine& line) { return line.id == id; });
            if (!known)
                m_appearing[id] = now();
        }
    } else {
        m_appearing.clear();
        m_leaving.reset();
    }
    std::erase_if(m_appearing, [&](const auto& item) { return !current.contains(item.first); });
    // Rings: each is drawn from the moment it is first seen.
    std::set<int> clicks;
    if (content) {
        for (const OverlayClick& click : content->clicks) {
            clicks.insert(click.id);
            m_rings.try_emplace(click.id, now());
        }
    }
    std::erase_if(m_rings, [&](const auto& item) { return !clicks.contains(item.first); });
    m_lastLines = content;
    refreshShape();
    update();
    scheduleFrame();
}

bool KeyDisplayOverlayView::isAnimating() const
{
    if (!animates())
        return false;
    for (const auto& [id, since] : m_appearing) {
        (void)id;
        if (progress(since, lineFade) < 1)
            return true;
    }
    if (m_leaving && progress(m_leaving->since, lineFade) < 1)
        return true;
    for (const auto& [id, since] : m_rings) {
        (void)id;
        if (progress(since, ClickRing::duration) < 1)
            return true;
    }
    return false;
}

void KeyDisplayOverlayView::scheduleFrame()
{
    if (m_frame.isPending() || !isAnimating())
        return;
    m_frame = m_environment.scheduler->schedule(frameInterval, [this] {
        if (m_leaving && progress(m_leaving->since, lineFade) >= 1)
            m_leaving.reset();
        update();
        scheduleFrame();
    });
}

void KeyDisplayOverlayView::paintContent(QPainter& painter) const
{
    if (!m_state || !m_state->content())
        return;
    const OverlayContent& content = *m_state->content();
    const bool animating = animates();
    // An opaque window is cut to the drawing: its shadows would be dark bands around it.
    const drawing::ShadowsLeftOut noShadows(!m_environment.translucent());
    if (showsClicks(content, m_screen.display)) {
        const double diameter = KeystrokeMetrics::forSize(content.size).ring;
        // Without animation a ring stands still at full size until its click lapses.
        const ClickRing ring(diameter, m_environment.reduceMotion() || !animating);
        for (const auto& [id, centre] : ringCentres()) {
            const auto seen = m_rings.find(id);
            const double done = animating && seen != m_rings.end() ? progress(seen->second, ClickRing::duration) : 0;
            ring.paint(painter, centre, done);
        }
    }
    if (m_leaving && animating) {
        const double fade = 1 - easeOut(progress(m_leaving->since, lineFade));
        if (fade > 0)
            m_leaving->stack->paint(painter, m_leaving->topLeft,
                                    [&](int id) { return m_leaving->ids.contains(id) ? fade : 0.0; });
    }
    if (showsLines(content, m_screen.display) && !content.lines.empty()) {
        const auto stack = makeStack(content);
        stack->paint(painter, stackTopLeft(content, *stack), [&](int id) {
            const auto appearing = m_appearing.find(id);
            if (!animating || appearing == m_appearing.end())
                return 1.0;
            return easeOut(progress(appearing->second, lineFade));
        });
    }
}

QRegion KeyDisplayOverlayView::drawnRegion() const
{
    QImage image(size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        paintContent(painter);
    }
    return platform::opaqueRegion(image, shapeAlphaThreshold);
}

void KeyDisplayOverlayView::refreshShape()
{
    QWidget* top = window();
    if (!top || top == this || m_environment.translucent())
        return;
    platform::setOpaqueShape(*top, drawnRegion().translated(pos()));
}

void KeyDisplayOverlayView::paintEvent(QPaintEvent* event)
{
    (void)event;
    QPainter painter(this);
    if (!m_environment.translucent())
        painter.fillRect(rect(), Qt::black);
    else {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(rect(), Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    paintContent(painter);
}

} // namespace vl::keystrokes
