#pragma once

// Offering to move the application into an Applications folder while it launches. Only a copy in
// Applications installs updates and keeps the permissions the user granted, so a copy started
// from anywhere else (Downloads, a translocated location, its own disk image) offers to move
// itself. When the user accepts, the steps carry the move out and the process ends; when the user
// declines, or nothing can be moved, launching goes on. Nothing is stored: the check runs at every
// launch from outside Applications.
//
// On Linux the platform keeps the application in place, so the offer never appears.
//
// A failed move ends the process with a non-zero status (the outcome's raw value), never 0: a
// launcher or script that started the copy must be able to tell that it did not move.
//
// Main thread, before the application has finished launching.
#include "app/install/move_to_applications_plan.h"
#include "app/install/move_to_applications_steps.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace vl::app {

class ApplicationsMovePrompt {
public:
    ApplicationsMovePrompt() = delete;

    struct Alert {
        QString message;
        QString informativeText;
        // The first button is the default one.
        QStringList buttons;
        // The check box under the text (ticked to begin with); none: no check box.
        std::optional<QString> checkBox;
        bool showsApplicationIcon = false;

        friend bool operator==(const Alert&, const Alert&) = default;
    };

    struct Answer {
        int button = 0;
        bool checkBoxTicked = false;
    };

    // Shows the alerts and the moving panel. The production one uses modal message boxes.
    class Presenting {
    public:
        virtual ~Presenting() = default;
        // Brings the application to the front, ignoring other applications.
        virtual void activate() = 0;
        virtual Answer ask(const Alert& alert) = 0;
        virtual void showMovingPanel() = 0;
        virtual void hideMovingPanel() = 0;
    };

    // What the process must do after the offer.
    struct Result {
        // None: go on launching. A value: end the process with this status.
        std::optional<int> exitStatus;
        friend bool operator==(const Result&, const Result&) = default;
    };

    static inline const QString moveDiskImageToTrash = QStringLiteral("Move the downloaded disk image to the Trash");

    // The alert for the plan: the manual-install alert for cannotInstall, otherwise the question.
    static Alert alert(const ApplicationsMovePlan& plan);
    // The alert after a run; none for `moved`.
    static std::optional<Alert> outcomeAlert(ApplicationsMoveOutcome outcome);
    static int exitStatus(ApplicationsMoveOutcome outcome) { return int(outcome); }

    // Shows the alert for the plan and, when accepted, carries it out with the steps.
    static Result present(const ApplicationsMovePlan& plan, const QString& runningVersion, Presenting& presenter,
                          const std::function<ApplicationsMoveSteps()>& makeSteps);

    // The whole offer: nothing unless the process is the application itself and a plan is needed.
    static Result offer(bool isApplicationProcess, platform::ApplicationInstallation& installation,
                        Presenting& presenter, const std::function<ApplicationsMoveSteps()>& makeSteps);

    // Production: the platform's installation and message boxes; ends the process when the offer
    // says so.
    static void offerIfNeeded(bool isApplicationProcess);

    // The progress panel shown while the move runs.
    class MovingPanel;
    // The modal message boxes of the production offer.
    static std::unique_ptr<Presenting> makeMessageBoxPresenter();
};

} // namespace vl::app
