#pragma once

// The recording side of ScreenGrabs: follows the capability context (ScreenGrabs on or off, whether
// this system records, the "screencast" shortcut), offers Record Screen, and switches recording off
// with the capability. The recording engine, controls, review, agent documents and share links
// plug in through RecordingParts; until they are in the program the parts are inert, recording is
// unavailable and Record Screen opens the ScreenGrabs settings page.
//
// Main thread only.
#include "framework/capability_context.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

namespace vl::screengrabs {

class ScreengrabHistory;

// The recording controller as ScreenGrabs drives it.
class RecordingControlling {
public:
    virtual ~RecordingControlling() = default;
    virtual bool isIdle() const = 0;
    // Neither idle nor picking.
    virtual bool isUnderWay() const = 0;
    virtual void recordScreen() = 0;
    // A running take is stopped and kept, picking or a countdown cancelled.
    virtual void turnOff() = 0;
    // The live take's own keys: stop and keep it; pause or resume it.
    virtual void stop() {}
    virtual void togglePause() {}
    // Told at once and at every change whether a take is live (starting, recording or paused).
    virtual void observeLive(std::function<void(bool)> observer) { static_cast<void>(observer); }
};

struct RecordingParts {
    // Whether this program can record at all (the recording engine is built in).
    bool recordingBuiltIn = false;
    // Made on first use; none while recording is not built in.
    std::function<std::unique_ptr<RecordingControlling>()> makeController;
    std::function<void()> loadLibrary;
    std::function<void()> resumeShares;
    std::function<void()> startReview;
    std::function<void()> closeReview;
    std::function<void()> stopAgentDocuments;
    std::function<void()> stopShares;
    std::function<void()> disableControls;
    std::function<bool()> screenRecordingGranted;
    std::function<void()> openSettings;
};

class ScreengrabsRecording final : public QObject {
    Q_OBJECT
public:
    static inline const QString screencastId = QStringLiteral("screencast");

    explicit ScreengrabsRecording(RecordingParts parts, QObject* parent = nullptr);
    ~ScreengrabsRecording() override;

    void apply(const app::CapabilityContext& context);
    void recordScreen();
    void switchOff();
    RecordingControlling* controller();
    bool hasController() const { return static_cast<bool>(m_controller); }

    bool isOn() const { return m_isOn; }
    // Whether this program carries the recording engine at all.
    bool isBuiltIn() const { return m_parts.recordingBuiltIn; }
    bool isScreenGrabsOn() const { return m_isScreenGrabsOn; }
    bool isRecordingUnderWay() const { return m_controller && m_controller->isUnderWay(); }
    bool isRecordingActive() const { return m_controller && !m_controller->isIdle(); }

    static inline const QString stopId = QStringLiteral("screencastStop");
    static inline const QString pauseId = QStringLiteral("screencastPause");

private:
    // Holds the stop and pause keys while a take is live, with the bindings of the last context.
    void holdLiveShortcuts(bool live);

    RecordingParts m_parts;
    foundation::GlobalShortcutCoordinator* m_shortcuts = nullptr;
    std::optional<core::ShortcutBinding> m_stopBinding;
    std::optional<core::ShortcutBinding> m_pauseBinding;
    bool m_isLive = false;
    bool m_isOn = false;
    bool m_isScreenGrabsOn = false;
    std::unique_ptr<RecordingControlling> m_controller;
};

} // namespace vl::screengrabs
