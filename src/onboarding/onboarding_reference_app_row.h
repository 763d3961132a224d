#pragma once

// The row about a running application of another maker that uses the same shortcuts as a
// plugin: "<name> is running and uses the same shortcuts." with a "Quit <name>" button
// ("onboarding.quit"), which asks the application to quit through the conflict detector. The page
// drops the row once the detector no longer finds the application.
#include "permissions/conflicting_app.h"

#include <QWidget>

class QAbstractButton;

namespace vl::permissions {
class ConflictDetector;
}

namespace vl::onboarding {

class OnboardingReferenceAppRow final : public QWidget {
    Q_OBJECT

public:
    OnboardingReferenceAppRow(permissions::ConflictDetector& conflicts, permissions::ReferenceApp app,
                              QWidget* parent = nullptr);

    permissions::ReferenceApp app() const { return m_app; }
    QAbstractButton* quitButton() const { return m_quit; }

private:
    permissions::ReferenceApp m_app;
    QAbstractButton* m_quit;
};

} // namespace vl::onboarding
