#pragma once

// Takes accessibility snapshots through an accessibility client, so a snapshot inherits the
// client's timeout, its own-process rule and its skipping of unresponsive applications. One node
// costs at most fifteen requests and each step up the ancestor chain one more.
//
// A password field's value is never asked for: the role and subrole are read before the value,
// and a secure text field's value is left out.
#include "foundation/accessibility_client.h"
#include "foundation/accessibility_snapshot.h"

#include <functional>

namespace vl::foundation {

// A source of snapshots (the shortcut coach takes one of the element under a click).
class AccessibilitySnapshotting {
public:
    virtual ~AccessibilitySnapshotting() = default;
    // None when the element's process cannot be read.
    virtual std::optional<AccessibilitySnapshot> snapshot(const platform::AccessibilityElement& element) = 0;
};

// What the running-application records say about a process.
struct SnapshotApplication {
    std::optional<QString> bundleIdentifier;
    std::optional<QString> version;       // the short version string, when the bundle has one
    std::optional<QString> localizedName;
};

class AccessibilitySnapshotter final : public AccessibilitySnapshotting {
public:
    // Looks up the running application of a process; none when there is none.
    using ApplicationLookup = std::function<std::optional<SnapshotApplication>(qint32 pid)>;

    // Without a lookup every snapshot names its application "Current app".
    explicit AccessibilitySnapshotter(AccessibilityClient accessibility, ApplicationLookup applications = {});

    std::optional<AccessibilitySnapshot> snapshot(const platform::AccessibilityElement& element) override;

    // The node of one element.
    AXNodeSnapshot node(const platform::AccessibilityElement& element) const;

private:
    AccessibilityClient m_accessibility;
    ApplicationLookup m_applications;
};

} // namespace vl::foundation
