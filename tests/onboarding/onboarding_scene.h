#pragma once

// The scene of the onboarding tests: the permission layer of PermissionScene, a conflict detector
// over a hand-made list of running applications, and the simulated application model with every
// default binding bound, on a system of major version 15.
#include "onboarding/fixtures/simulated_onboarding_app_model.h"
#include "permissions/conflicting_app_detector.h"
#include "permissions/permission_assistant_scene.h"
#include "common/test_support.h"

#include <QDir>
#include <QWidget>
#include <QList>
#include <QMap>

#include <memory>

namespace vl::test {

struct OnboardingScene : PermissionScene {
    QMap<vl::permissions::ReferenceApp, QList<vl::platform::RunningApplication>> running;
    QList<vl::platform::ProcessId> closeRequests;
    std::unique_ptr<vl::permissions::ConflictDetector> conflicts = std::make_unique<vl::permissions::ConflictDetector>(
        [this](vl::permissions::ReferenceApp app) { return running.value(app); },
        [this](vl::platform::ProcessId pid) {
            closeRequests.push_back(pid);
            return true;
        },
        scheduler);
    std::unique_ptr<vl::onboarding::SimulatedOnboardingAppModel> model =
        std::make_unique<vl::onboarding::SimulatedOnboardingAppModel>(*shell, *coordinator, *relaunch, *flow, *conflicts,
                                                                     *states, scheduler);

    void run(vl::permissions::ReferenceApp app, vl::platform::ProcessId pid = 700)
    {
        vl::platform::RunningApplication application;
        application.pid = pid;
        application.bundleIdentifier = vl::permissions::toString(app);
        running[app].push_back(application);
    }
    void grantAll()
    {
        for (vl::core::MacPermission permission : allCasesOf(vl::core::MacPermission{}))
            setAccess(permission, vl::platform::PrivacyAccess::granted);
    }

    // Writes the widget to screenshots/<name>.png beside the test binary and returns the path.
    static QString screenshot(QWidget& widget, const QString& name)
    {
        const QString path = vl::test::screenshotPath(name);
        widget.grab().save(path);
        return path;
    }
};

} // namespace vl::test
