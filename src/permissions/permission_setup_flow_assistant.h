#pragma once

// What the permission set-up flow needs of the floating assistant panel: which card shows, and
// presenting or closing one. The panel itself (PermissionDragAssistantController, with its card
// views) implements it; the flow only decides which card is wanted.
//
// One card at a time: every present replaces the card that shows.
//
// Main thread only.
#include "core/mac_permission.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace vl::permissions {

class PermissionCoordinator;

// The content of the two set-up offer cards (Dictation's and the paste offer).
struct CapabilitySetupOffer {
    QString capability;      // display name of the capability concerned: "Dictation"
    QString permissionNames; // the permissions in words: "Microphone and Speech Recognition"
    QString instruction;     // "Set up Microphone and Speech Recognition to use Dictation."
    QString buttonTitle;     // "Set Up Dictation…", used verbatim

    friend bool operator==(const CapabilitySetupOffer&, const CapabilitySetupOffer&) = default;
};

class PermissionSetupFlowAssistant {
public:
    // The card shown now.
    struct Presentation {
        enum class Kind {
            applicationDrag,        // put the application into the permission's list (accessibility, input monitoring)
            enableSwitch,           // turn on the application's switch in the permission's list
            dictationSetup,         // offer to set up Dictation; `missing` holds the permissions it lacks
            systemSettingsFollowUp, // the permission was opened in settings: open it again or restart
            pasteSetup,             // offer to set up Accessibility so that pasting works
        };

        Kind kind = Kind::pasteSetup;
        // The payload of applicationDrag, enableSwitch and systemSettingsFollowUp.
        std::optional<core::MacPermission> permission;
        // The payload of dictationSetup.
        std::vector<core::MacPermission> missing;

        static Presentation applicationDrag(core::MacPermission p) { return {Kind::applicationDrag, p, {}}; }
        static Presentation enableSwitch(core::MacPermission p) { return {Kind::enableSwitch, p, {}}; }
        static Presentation dictationSetup(std::vector<core::MacPermission> m)
        {
            return {Kind::dictationSetup, std::nullopt, std::move(m)};
        }
        static Presentation systemSettingsFollowUp(core::MacPermission p)
        {
            return {Kind::systemSettingsFollowUp, p, {}};
        }
        static Presentation pasteSetup() { return {Kind::pasteSetup, std::nullopt, {}}; }

        // The permission the card is about: the payload of applicationDrag, enableSwitch and
        // systemSettingsFollowUp; accessibility for pasteSetup; none for dictationSetup, which a
        // refresh therefore never closes.
        std::optional<core::MacPermission> subject() const;

        friend bool operator==(const Presentation&, const Presentation&) = default;
    };

    virtual ~PermissionSetupFlowAssistant();

    // The card shown now; none while the panel is hidden.
    virtual std::optional<Presentation> presentation() const = 0;

    // An offer card (presentation dictationSetup or pasteSetup). Its button first closes the card,
    // then runs `continueAction`; its close button closes the card.
    virtual void present(const CapabilitySetupOffer& offer, const Presentation& presentation,
                         std::function<void()> continueAction) = 0;
    // The switch card; does nothing at all for accessibility and input monitoring.
    virtual void presentEnableSwitch(core::MacPermission permission) = 0;
    // The follow-up card. "Open Settings…" first closes the card, then runs `openSettings`;
    // "Restart Vellumet" runs `restart` and leaves the card showing (the restart may be refused).
    virtual void presentFollowUp(core::MacPermission permission, std::function<void()> openSettings,
                                 std::function<void()> restart) = 0;
    // The card that tells the user to put the application into the permission's list.
    virtual void presentApplicationDrag(core::MacPermission permission) = 0;
    // Hides the panel; presentation() is none afterwards.
    virtual void close() = 0;

    // Closes the card when the coordinator reads the permission it is about as granted.
    void refreshState(const PermissionCoordinator& coordinator);
};

} // namespace vl::permissions
