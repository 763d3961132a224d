#include "capabilities/keystrokes/keystrokes_factory.h"

#include "framework/menu_bar_status.h"
#include "framework/notices/notch_notices.h"
#include "capabilities/keystrokes/engine/key_display.h"
#include "capabilities/keystrokes/engine/key_display_recording_hold.h"
#include "capabilities/keystrokes/engine/key_display_shortcuts.h"
#include "capabilities/keystrokes/keystrokes_descriptor.h"
#include "capabilities/keystrokes/module/keystrokes_module.h"
#include "capabilities/keystrokes/ui/key_display_overlay_presenter.h"
#include "foundation/global_shortcut_coordinator.h"
#include "foundation/inert_key_typing_monitor.h"
#include "foundation/keyboard_monitor.h"
#include "platform/input/input_backend.h"
#include "platform/input/pointer_event_monitor.h"
#include "platform/input/secure_input_state.h"
#include "platform/input/linux/keyboard_layout_factory.h"
#include "platform/overlay/overlay_window_system.h"
#include "platform/timers/monotonic_tick_scheduler.h"
#include "settings/plugins/plugin_preference_store.h"
#include "shortcuts/shortcut_owner.h"
#include "shortcuts/symbolic_hot_key_preferences.h"
#include "support/clock.h"
#include "support/qt_scheduler.h"

#include <QPointer>

namespace vl::keystrokes {

namespace {

const support::SystemClock& keystrokesClock()
{
    static const support::SystemClock value;
    return value;
}

// Everything the module stands on, torn down in reverse order once the module is gone.
struct KeystrokesServices {
    // The program's secure-input state, or one that stays off without a desktop.
    std::shared_ptr<platform::SecureInputState> secureInput;
    std::unique_ptr<foundation::KeyPressMonitoring> keys;
    std::unique_ptr<platform::PointerEventMonitoring> pointer;
    std::unique_ptr<platform::OverlayWindowSystem> windows;
    std::unique_ptr<support::QtScheduler> frames;
    std::unique_ptr<keystrokes::KeyDisplayPresenting> presenter;
    std::unique_ptr<platform::KeyboardLayoutTranslating> layout;
    std::unique_ptr<platform::MonotonicTickScheduler> ticker;
    std::unique_ptr<keystrokes::KeyDisplay> display;
    std::unique_ptr<keystrokes::KeystrokesModule> module;

    ~KeystrokesServices()
    {
        module.reset();
        display.reset();
    }
};

const core::PluginPreference* declaredPreference(const QString& key)
{
    static const core::CapabilityDescriptor descriptor = keystrokes::keystrokesDescriptor();
    for (const auto& preference : descriptor.preferences) {
        if (preference.key == key)
            return &preference;
    }
    return nullptr;
}

// The program's global shortcuts that name a press, in lookup order: the capabilities' shortcuts,
// then the thirty window actions ("window." and the action's identifier, with its title).
std::vector<keystrokes::KeystrokeFilter::NamedShortcut> keyDisplayShortcutNames()
{
    std::vector<keystrokes::KeystrokeFilter::NamedShortcut> names = keystrokes::KeystrokeFilter::capabilityShortcutNames();
    for (const shortcuts::WindowAction action : shortcuts::allCasesOf(shortcuts::WindowAction{})) {
        const shortcuts::ShortcutOwner owner = shortcuts::ShortcutOwner::window(action);
        names.push_back({owner.id(), owner.title()});
    }
    return names;
}

} // namespace

void connectKeyDisplay(keystrokes::KeyDisplay& display, const app::CapabilityServices& services)
{
    if (services.shortcuts)
        keystrokes::KeyDisplayShortcuts::connect(display, *services.shortcuts, keyDisplayShortcutNames());
    // The panel's own keys name a press only while the panel takes the keyboard; then the common
    // application names would be wrong (Ctrl+C there copies a result, not a selection).
    display.paletteKeyNames = [panelKeys = services.quickSearch.panelKeys]() -> std::optional<QHash<QString, QString>> {
        const auto keys = panelKeys ? panelKeys() : std::nullopt;
        if (!keys)
            return std::nullopt;
        return keystrokes::KeystrokeFilter::paletteKeyNames(*keys);
    };
    display.symbolicHotKeys = [hotKeys = std::weak_ptr<shortcuts::SymbolicHotKeyPreferences>(services.symbolicHotKeys)]()
        -> std::optional<keystrokes::KeystrokeFilter::HotKeyDictionary> {
        const auto held = hotKeys.lock();
        if (!held)
            return std::nullopt;
        try {
            return held->readHotKeys();
        } catch (const std::exception&) {
            // Unreadable hot keys leave the default screenshot keys in force.
            return std::nullopt;
        }
    };
}

std::shared_ptr<app::CapabilityModule> makeKeystrokesModule(const app::CapabilityServices& shared)
{
    auto services = std::make_shared<KeystrokesServices>();
    services->secureInput = shared.secureInput ? shared.secureInput : std::make_shared<platform::SecureInputState>();
    const bool desktop = shared.reachesDesktop && shared.input;
    if (desktop) {
        services->keys = std::make_unique<foundation::KeyTypingMonitor>(*shared.input, keystrokesClock());
        services->pointer = std::make_unique<platform::PointerEventMonitor>(*shared.input);
        if (shared.overlayWindows)
            services->windows = shared.overlayWindows();
    } else {
        services->keys = std::make_unique<foundation::InertKeyTypingMonitor>();
        services->pointer = std::make_unique<platform::InertPointerEventMonitor>();
    }
    if (services->windows) {
        services->frames = std::make_unique<support::QtScheduler>();
        keystrokes::KeyDisplayOverlayController::Environment overlay;
        overlay.windows = services->windows.get();
        overlay.scheduler = services->frames.get();
        overlay.clock = &keystrokesClock();
        services->presenter = std::make_unique<keystrokes::KeyDisplayOverlayPresenter>(std::move(overlay));
    } else {
        services->presenter = std::make_unique<keystrokes::InertKeyDisplayPresenter>();
    }
    services->layout = platform::makeKeyboardLayout(shared.input ? shared.input->kind()
                                                              : platform::InputBackendKind::simulated);
    services->ticker = std::make_unique<platform::MonotonicTickScheduler>();
    platform::SecureInputState* secure = services->secureInput.get();
    services->display = std::make_unique<keystrokes::KeyDisplay>(keystrokes::KeyDisplay::Seams{
        services->keys.get(), services->pointer.get(), services->presenter.get(), services->layout.get(),
        &keystrokesClock(), services->ticker.get(), [secure] { return secure->isEnabled(); }});
    keystrokes::KeyDisplay& display = *services->display;

    connectKeyDisplay(display, shared);

    keystrokes::KeystrokesModule::Environment environment;
    environment.display = &display;
    settings::PluginPreferenceStore* plugins = shared.plugins;
    environment.preference = [plugins](const QString& key) {
        const core::PluginPreference* preference = declaredPreference(key);
        return preference ? plugins->value(*preference, core::Capability::keystrokes)
                          : core::PluginPreference::Value::boolean(false);
    };
    environment.setPreference = [plugins](const QString& key, const core::PluginPreference::Value& value) {
        if (const core::PluginPreference* preference = declaredPreference(key))
            plugins->set(value, *preference, core::Capability::keystrokes);
    };
    environment.menuBarStatus = shared.menuBarStatus;
    if (shared.reachesDesktop)
        environment.notices = shared.notices;
    environment.openSettings = shared.openSettings;
    environment.secureInput = [secure] { return secure->isEnabled(); };
    services->module = std::make_unique<keystrokes::KeystrokesModule>(std::move(environment));
    QPointer<keystrokes::KeystrokesModule> module = services->module.get();
    display.onShowingChange = [module] {
        if (module)
            module->updateMenuBar();
    };
    // Recordings hold the same display; their configuration starts from Keystrokes' own while it
    // is on. Both the display and the module are held weakly: a hold outliving them does nothing.
    if (shared.keyDisplay)
        shared.keyDisplay->recordingHold = [held = QPointer<keystrokes::KeyDisplay>(&display), module]()
            -> std::unique_ptr<app::RecordingKeyDisplay> {
            keystrokes::KeyDisplayRecordingHold::Sources sources;
            sources.keystrokesConfiguration = [module]() -> std::optional<keystrokes::KeyDisplayConfiguration> {
                if (module && module->isOn())
                    return module->configuration();
                return std::nullopt;
            };
            return std::make_unique<keystrokes::KeyDisplayRecordingHold>(held.data(), std::move(sources));
        };
    // A screenshot that no key press started (the set-up card's Try It) pauses the display too;
    // the display is held weakly.
    if (shared.keyDisplay)
        shared.keyDisplay->pauseForScreenshot = [held = QPointer<keystrokes::KeyDisplay>(&display)] {
            if (held)
                held->pauseForScreenshot();
        };
    // The screenshot-shortcut takeover changed the system's screenshot keys: the next key press
    // reads them again.
    if (shared.keyDisplay)
        shared.keyDisplay->forgetSystemScreenshotKeys = [held = QPointer<keystrokes::KeyDisplay>(&display)] {
            if (held)
                held->forgetSystemScreenshotKeys();
        };
    // The settings page changes the preferences: the display follows at once.
    QObject::connect(plugins, &settings::PluginPreferenceStore::valuesChanged, services->module.get(),
                     [module] {
                         if (module)
                             module->preferencesChanged();
                     });
    return std::shared_ptr<app::CapabilityModule>(services, services->module.get());
}

} // namespace vl::keystrokes
