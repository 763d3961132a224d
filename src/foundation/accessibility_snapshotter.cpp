#include "foundation/accessibility_snapshotter.h"

#include "platform/accessibility/accessibility_names.h"

#include <algorithm>

namespace vl::foundation {

using platform::AccessibilityElement;
using platform::AccessibilityValue;
namespace axAttribute = platform::axAttribute;

AccessibilitySnapshotter::AccessibilitySnapshotter(AccessibilityClient accessibility, ApplicationLookup applications)
    : m_accessibility(std::move(accessibility))
    , m_applications(std::move(applications))
{
}

std::optional<AccessibilitySnapshot> AccessibilitySnapshotter::snapshot(const AccessibilityElement& element)
{
    const std::optional<qint32> pid = m_accessibility.processId(element);
    if (!pid)
        return std::nullopt;

    const std::optional<SnapshotApplication> application =
        m_applications ? m_applications(*pid) : std::optional<SnapshotApplication>{};

    AccessibilitySnapshot snapshot;
    snapshot.pid = *pid;
    if (application) {
        snapshot.bundleIdentifier = application->bundleIdentifier;
        snapshot.applicationVersion = application->version;
    }

    AccessibilityElement current = element;
    while (int(snapshot.ancestors.size()) < AccessibilitySnapshot::maximumAncestors) {
        const std::optional<AccessibilityValue> parentValue = m_accessibility.attributeValue(axAttribute::parent, current);
        const std::optional<AccessibilityElement> parent = parentValue ? parentValue->element() : std::nullopt;
        if (!parent || parent->isNull())
            break;
        snapshot.ancestors.push_back(node(*parent));
        if (snapshot.ancestors.back().role == platform::axRole::application)
            break;
        current = *parent;
    }

    snapshot.hit = node(element);
    snapshot.applicationName = application && application->localizedName && !application->localizedName->isEmpty()
                                   ? *application->localizedName
                                   : AccessibilitySnapshot::fallbackApplicationName;
    return snapshot;
}

AXNodeSnapshot AccessibilitySnapshotter::node(const AccessibilityElement& element) const
{
    const auto stringOf = [&](const QString& attribute) -> std::optional<QString> {
        const auto value = m_accessibility.attributeValue(attribute, element);
        return value ? value->string() : std::nullopt;
    };
    const auto booleanOf = [&](const QString& attribute) -> std::optional<bool> {
        const auto value = m_accessibility.attributeValue(attribute, element);
        return value ? value->boolean() : std::nullopt;
    };

    AXNodeSnapshot node;
    // The role and subrole come first so that a password field's value is never asked for.
    node.role = stringOf(axAttribute::role);
    node.subrole = stringOf(axAttribute::subrole);
    const bool secure = node.subrole && platform::isSecureTextFieldSubrole(*node.subrole);

    const std::optional<QPointF> position = m_accessibility.pointValue(axAttribute::position, element);
    const std::optional<QSizeF> size = m_accessibility.sizeValue(axAttribute::size, element);
    node.selected = booleanOf(axAttribute::selected);
    const std::optional<AccessibilityValue> rawValue =
        secure ? std::nullopt : m_accessibility.attributeValue(axAttribute::value, element);
    QStringList actions = m_accessibility.actionNames(element);
    const core::AXShortcutEvidence evidence = m_accessibility.menuItemShortcut(element);
    node.token = element.token();
    node.title = stringOf(axAttribute::title);
    node.elementDescription = stringOf(axAttribute::description);
    node.identifier = stringOf(axAttribute::identifier);

    if (!node.selected && rawValue && rawValue->isNumber())
        node.selected = rawValue->number().value_or(0) != 0;
    if (rawValue) {
        if (auto text = rawValue->string())
            node.value = text;
        else
            node.value = rawValue->numberText();
    }
    node.enabled = booleanOf(axAttribute::enabled);

    std::sort(actions.begin(), actions.end());
    node.actions = actions;
    if (position && size)
        node.frame = AXFrameSnapshot{position->x(), position->y(), size->width(), size->height()};
    node.menuShortcutEvidence = evidence;
    if (const auto shortcut = core::KeyboardShortcutRegistry::canonicalShortcut(evidence))
        node.menuShortcut = shortcut->displayText();
    return node;
}

} // namespace vl::foundation
