#include "capabilities/dictation/dictation_module.h"

#include "capabilities/dictation/dictation_descriptor.h"
#include "core/permission_setup_hosting.h"
#include "core/shortcut_display.h"
#include "foundation/global_shortcut_coordinator.h"
#include "framework/capability_tab_content.h"
#include "onboarding/first_launch_guide.h"

namespace vl::dictation {

using speech::DictationPhase;
using Kind = speech::DictationPhase::Kind;

namespace {

const core::ApplicationCriticalOperation& inProgressOperation()
{
    static const core::ApplicationCriticalOperation operation{QStringLiteral("dictationInProgress"),
                                                              QStringLiteral("Dictation is still in progress.")};
    return operation;
}

} // namespace

DictationModule::DictationModule(Environment environment, QObject* parent)
    : QObject(parent), m_descriptor(dictationDescriptor()), m_environment(std::move(environment)),
      m_cancelBinding(core::ShortcutBinding{53, 0, QStringLiteral("Escape")})
{
}

DictationModule::~DictationModule() = default;

void DictationModule::apply(const app::CapabilityContext& context)
{
    if (context.shortcuts) {
        m_escapeKey = context.shortcuts;
        m_escapeOwner = context.scope.value_or(core::Capability::dictation);
    }
    const auto finish = context.binding(core::CapabilityShortcut::dictation);
    const auto cancel = context.binding(core::CapabilityShortcut::cancelDictation);
    indicator().setFinishShortcut(finish ? std::optional<QString>(finish->displayName) : std::nullopt);
    indicator().setCancelShortcut(cancel ? std::optional<QString>(cancel->displayName) : std::nullopt);

    const bool enabled = context.isEnabled(core::Capability::dictation);
    if (cancel != m_cancelBinding || enabled != m_isEnabled) {
        m_cancelBinding = cancel;
        m_isEnabled = enabled;
        updateCancelBinding(m_phase);
    }
    if (!context.shortcuts)
        return;
    if (enabled && finish) {
        QPointer<DictationModule> self(this);
        context.shortcuts->registerShortcut(toggleName, *finish, [self] {
            if (self)
                self->toggleDictation();
        });
    } else {
        context.shortcuts->unregisterShortcut(toggleName);
    }
}

void DictationModule::turnOff(const app::CapabilityContext& context)
{
    (void)context;
    m_isEnabled = false;
    if (m_environment.dictation)
        m_environment.dictation->cancelDictation();
    if (m_escapeKey && m_escapeOwner) {
        m_escapeKey->removeTransientName(*m_escapeOwner, cancelName);
        m_escapeKey->unregisterShortcut(cancelName);
    }
}

std::set<core::MacPermission> DictationModule::requiredPermissions() const
{
    // The framework asks what the module needs now: everything it declares, except the on-device
    // recogniser's permission while a downloaded model transcribes.
    std::set<core::MacPermission> needed = m_descriptor.requiredPermissions;
    if (m_environment.transcribesWithOnDeviceSpeech && !m_environment.transcribesWithOnDeviceSpeech())
        needed.erase(core::MacPermission::speechRecognition);
    return needed;
}

void DictationModule::handlePhaseChange(const DictationPhase& phase)
{
    m_phase = phase;
    indicator().show(phase);
    updateCancelBinding(phase);
    const bool working = phase.kind == Kind::recording || phase.kind == Kind::transcribing || phase.kind == Kind::inserting;
    m_environment.updateSafety.mark(inProgressOperation(), working);
}

void DictationModule::forwardInputLevel(float level)
{
    if (indicator().state().level() != level)
        indicator().state().setLevel(level);
}

void DictationModule::updateCancelBinding(const DictationPhase& phase)
{
    holdCancelKey(phase.kind == Kind::recording || phase.kind == Kind::transcribing);
}

void DictationModule::holdCancelKey(bool cancellable)
{
    if (!m_escapeKey || !m_escapeOwner)
        return;
    if (m_isEnabled && cancellable && m_cancelBinding) {
        // Registering again would let go of the key for a moment (an ungrab, then a grab): a press
        // in that moment would reach the focused application and the dictation would go on.
        const auto& desired = m_escapeKey->desiredRegistrations();
        const auto held = desired.find(cancelName);
        if (held != desired.end() && held->second.binding == *m_cancelBinding && m_escapeKey->isActive(cancelName))
            return;
        m_escapeKey->insertTransientName(*m_escapeOwner, cancelName);
        QPointer<speech::DictationService> service(m_environment.dictation);
        m_escapeKey->registerShortcut(cancelName, *m_cancelBinding, [service] {
            if (service)
                service->cancelDictation();
        });
    } else {
        m_escapeKey->removeTransientName(*m_escapeOwner, cancelName);
        m_escapeKey->unregisterShortcut(cancelName);
    }
}

void DictationModule::toggleDictation()
{
    speech::DictationService* service = m_environment.dictation;
    if (!service)
        return;
    const Kind kind = service->phase().kind;
    if (core::PermissionSetupHosting* setup = m_environment.setup) {
        setup->refreshPermissions();
        const auto missing = setup->missingPermissions(core::Capability::dictation);
        if ((kind == Kind::idle || kind == Kind::failed) && !missing.empty()) {
            if (setup->isRunning())
                setup->recheckPresentedStep();
            else
                setup->offerCapabilitySetup(missing);
            return;
        }
    }
    switch (kind) {
    case Kind::transcribing:
    case Kind::inserting: return;
    case Kind::idle:
    case Kind::failed:
        // The cancel key is taken before the recording begins: the microphone can take a while to
        // start, and an Escape pressed as soon as the recording exists must cancel it rather than
        // reach the focused application. The phase the start ends in keeps the key or lets it go.
        holdCancelKey(true);
        service->startDictationRecording();
        updateCancelBinding(service->phase());
        return;
    case Kind::recording:
        // Stops, transcribes and inserts; its progress arrives as phases.
        service->finishDictation();
        return;
    }
}

std::optional<QString> DictationModule::statusText(const DictationPhase& phase)
{
    switch (phase.kind) {
    case Kind::idle: return std::nullopt;
    case Kind::failed: return phase.message;
    case Kind::recording: return QStringLiteral("Recording");
    case Kind::transcribing: return QStringLiteral("Transcribing");
    case Kind::inserting: return QStringLiteral("Inserting");
    }
    return std::nullopt;
}

QString DictationModule::tryHint(const std::optional<core::ShortcutBinding>& binding)
{
    if (!binding)
        return QStringLiteral("Click Try It, speak, then click it again.");
    return QStringLiteral("Press %1, speak, then press it again.").arg(core::ShortcutDisplay::text(*binding));
}

std::shared_ptr<const onboarding::FirstLaunchGuide> DictationModule::setupCard(const app::CapabilityContext& context)
{
    auto guide = std::make_shared<onboarding::FirstLaunchGuide>();
    guide->tryHint = tryHint(context.binding(core::CapabilityShortcut::dictation));
    QPointer<DictationModule> self(this);
    guide->tryIt = [self] {
        if (self)
            self->toggleDictation();
    };
    QPointer<speech::DictationService> service(m_environment.dictation);
    guide->result = [service]() -> std::optional<QString> {
        return service ? statusText(service->phase()) : std::nullopt;
    };
    return guide;
}

} // namespace vl::dictation
