#include "capabilities/keystrokes/ui/key_display_overlay_presenter.h"

namespace vl::keystrokes {

namespace {

OverlayStyle styleOf(KeyDisplayConfiguration::Style style)
{
    return style == KeyDisplayConfiguration::Style::bezel ? OverlayStyle::bezel : OverlayStyle::keycaps;
}

OverlayPosition positionOf(KeyDisplayConfiguration::Position position)
{
    switch (position) {
    case KeyDisplayConfiguration::Position::bottomLeft:
        return OverlayPosition::bottomLeft;
    case KeyDisplayConfiguration::Position::bottomCenter:
        return OverlayPosition::bottomCenter;
    case KeyDisplayConfiguration::Position::bottomRight:
        return OverlayPosition::bottomRight;
    }
    return OverlayPosition::bottomCenter;
}

OverlaySize sizeOf(KeyDisplayConfiguration::Size size)
{
    switch (size) {
    case KeyDisplayConfiguration::Size::small:
        return OverlaySize::small;
    case KeyDisplayConfiguration::Size::medium:
        return OverlaySize::medium;
    case KeyDisplayConfiguration::Size::large:
        return OverlaySize::large;
    }
    return OverlaySize::medium;
}

} // namespace

OverlayContent overlayContent(const KeyDisplayContent& content)
{
    const KeyDisplayConfiguration& configuration = content.configuration;
    OverlayContent overlay;
    overlay.style = styleOf(configuration.style);
    overlay.position = positionOf(configuration.position);
    overlay.size = sizeOf(configuration.size);
    if (configuration.displays)
        overlay.displays = std::set<quint32>(configuration.displays->begin(), configuration.displays->end());
    overlay.anchor = configuration.anchor;
    for (const KeystrokeTimeline::Entry& entry : content.entries)
        overlay.lines.push_back({entry.id, entry.keycaps, entry.text, entry.name, entry.count, entry.isTyping});
    for (const KeystrokeTimeline::Click& click : content.clicks)
        overlay.clicks.push_back({click.id, click.location});
    overlay.pointerDisplay = content.pointerDisplay;
    overlay.keepsWindowsOnScreen = content.keepsWindowsOnScreen;
    return overlay;
}

std::vector<OverlayScreen> overlayScreens(const std::vector<KeyDisplayScreen>& screens)
{
    std::vector<OverlayScreen> result;
    for (const KeyDisplayScreen& screen : screens)
        result.push_back({screen.display, screen.frame, screen.visibleFrame});
    return result;
}

KeyDisplayOverlayPresenter::KeyDisplayOverlayPresenter(KeyDisplayOverlayController::Environment environment)
{
    if (!environment.screens)
        environment.screens = [] { return overlayScreens(KeyDisplayScreen::all()); };
    m_controller = std::make_unique<KeyDisplayOverlayController>(std::move(environment));
}

KeyDisplayOverlayPresenter::~KeyDisplayOverlayPresenter() = default;

void KeyDisplayOverlayPresenter::show(const KeyDisplayContent& content, bool animated)
{
    m_controller->show(overlayContent(content), animated);
}

} // namespace vl::keystrokes
