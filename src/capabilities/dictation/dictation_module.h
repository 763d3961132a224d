#pragma once

// The Dictation capability: registers the global Start & Stop shortcut, grabs the cancel key only
// while a dictation records or transcribes, drives the indicator from the engine's phase and level,
// holds back updates and quitting while a dictation works, and offers the Try It card.
//
// Main thread only. Shortcut handlers and engine callbacks hold the module weakly.
#include "capabilities/dictation/notch/dictation_indicator_controller.h"
#include "framework/capability_module.h"
#include "framework/capability_update_safety.h"
#include "speech/dictation/dictation_service.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace vl::core {
class PermissionSetupHosting;
}

namespace vl::dictation {

class DictationModule final : public QObject, public app::CapabilityModule {
    Q_OBJECT
public:
    struct Environment {
        speech::DictationService* dictation = nullptr;
        std::unique_ptr<DictationIndicatorController> indicator;
        std::unique_ptr<app::CapabilityTabContent> tab;
        app::CapabilityUpdateSafety updateSafety;
        core::PermissionSetupHosting* setup = nullptr; // none without a shell
        app::CapabilityPresentation presentation;
        // True while the on-device recogniser (not a downloaded model) transcribes.
        std::function<bool()> transcribesWithOnDeviceSpeech = [] { return true; };
    };

    explicit DictationModule(Environment environment, QObject* parent = nullptr);
    ~DictationModule() override;

    const core::CapabilityDescriptor& descriptor() const override { return m_descriptor; }
    app::CapabilityPresentation presentation() const override { return m_environment.presentation; }
    void apply(const app::CapabilityContext& context) override;
    void turnOff(const app::CapabilityContext& context) override;
    std::set<core::MacPermission> requiredPermissions() const override;
    app::CapabilityTabContent* tabContent() const override { return m_environment.tab.get(); }
    std::shared_ptr<const onboarding::FirstLaunchGuide> setupCard(const app::CapabilityContext& context) override;

    void handlePhaseChange(const speech::DictationPhase& phase);
    void forwardInputLevel(float level);
    void toggleDictation();
    void updateCancelBinding(const speech::DictationPhase& phase);

    const speech::DictationPhase& phase() const { return m_phase; }
    bool isEnabled() const { return m_isEnabled; }
    const std::optional<core::ShortcutBinding>& cancelBinding() const { return m_cancelBinding; }
    DictationIndicatorController& indicator() const { return *m_environment.indicator; }

    // The line of the Try It card: none while idle, the message of a failure, else the phase.
    static std::optional<QString> statusText(const speech::DictationPhase& phase);
    // The Try It hint for the Start & Stop binding (its keys as the desktop reads them).
    static QString tryHint(const std::optional<core::ShortcutBinding>& binding);

    static inline const QString cancelName = QStringLiteral("dictation.cancel");
    static inline const QString toggleName = QStringLiteral("dictation");

private:
    // Takes the cancel key (once: a key already held stays held) or lets it go.
    void holdCancelKey(bool cancellable);

    core::CapabilityDescriptor m_descriptor;
    Environment m_environment;
    foundation::GlobalShortcutCoordinator* m_escapeKey = nullptr;
    std::optional<core::Capability> m_escapeOwner;
    std::optional<core::ShortcutBinding> m_cancelBinding;
    std::optional<core::ShortcutBinding> m_toggleBinding;
    speech::DictationPhase m_phase;
    bool m_isEnabled = true;
};

} // namespace vl::dictation
