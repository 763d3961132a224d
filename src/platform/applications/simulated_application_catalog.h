#pragma once

// The application catalogue of tests and of runs without a desktop: the test installs entries
// and decides whether a launch succeeds; launches are recorded.
#include "platform/applications/application_catalog.h"

namespace vl::platform {

class SimulatedApplicationCatalog final : public ApplicationCatalog {
    Q_OBJECT
public:
    using ApplicationCatalog::ApplicationCatalog;

    // Replaces the installed entries and announces the change.
    void setApplications(QList<ApplicationEntry> entries);
    void setLaunchSucceeds(bool succeeds) { m_launchSucceeds = succeeds; }
    const QStringList& launched() const { return m_launched; }

    QList<ApplicationEntry> applications() const override { return m_entries; }
    bool launch(const QString& desktopId) override;

private:
    QList<ApplicationEntry> m_entries;
    QStringList m_launched;
    bool m_launchSucceeds = true;
};

} // namespace vl::platform
