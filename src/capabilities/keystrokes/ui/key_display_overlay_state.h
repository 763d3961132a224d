#pragma once

// The one content that every overlay panel's view draws: none means nothing is drawn. Setting
// the same content again tells nobody.
#include "capabilities/keystrokes/ui/overlay_content.h"

#include <QObject>

#include <optional>

namespace vl::keystrokes {

class KeyDisplayOverlayState final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const std::optional<OverlayContent>& content() const { return m_content; }
    // `animated`: the views may fade lines in and out and grow the click rings.
    void setContent(std::optional<OverlayContent> content, bool animated);

Q_SIGNALS:
    void contentChanged(bool animated);

private:
    std::optional<OverlayContent> m_content;
};

} // namespace vl::keystrokes
