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
    // With every capability context while recording is on: the recording shortcuts' bindings and
    // coordinator, which the controls hold while a take runs.
    virtual void refresh(const app::CapabilityContext& context) { static_cast<void>(context); }
    // Recording was switched off: the recording shortcuts and the tray part go.
    virtual void disable() {}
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
    // Recording went off: later takes are saved without a review window.
    std::function<void()> quietReview;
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

private:
    RecordingParts m_parts;
    // The last context, for a controller made after it (its services outlive the module).
    std::optional<app::CapabilityContext> m_context;
    bool m_isOn = false;
    bool m_isScreenGrabsOn = false;
    std::unique_ptr<RecordingControlling> m_controller;
};

} // namespace vl::screengrabs
