#include "capabilities/keystrokes/ui/key_display_overlay_state.h"

namespace vl::keystrokes {

void KeyDisplayOverlayState::setContent(std::optional<OverlayContent> content, bool animated)
{
    if (content == m_content)
        return;
    m_content = std::move(content);
    Q_EMIT contentChanged(animated);
}

} // namespace vl::keystrokes
