#pragma once

// The update engine's contract: what the update controller drives and the callbacks it receives.
// FeedUpdateEngine (feed_update_engine.h) reads a signed feed, downloads, verifies and installs;
// tests drive the controller through the delegate directly.
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace vl::maintenance {

struct UpdateItem {
    QString version; // the display version, the version everywhere in the update subsystem
    QString notes;   // release notes (Markdown-like text)
    std::optional<QString> minimumSystemVersion;
    std::optional<QString> maximumSystemVersion;
    std::optional<QString> architecture;
    QUrl enclosureURL;
    qint64 enclosureLength = 0;
    QByteArray signature; // Ed25519, 64 bytes

    friend bool operator==(const UpdateItem&, const UpdateItem&) = default;
};

struct UpdateEngineError {
    static constexpr int noUpdateCode = 1001;
    // The download's signature, archive or version did not check out; nothing was installed.
    static constexpr int verificationFailedCode = 3001;
    static constexpr int downloadFailedCode = 2001;
    static constexpr int installationFailedCode = 4001;
    int code = 0;
    std::optional<int> noUpdateReason; // 1 to 5 with code 1001
    QString requiredArchitecture;      // with reason 5: the processor the update needs
    QString description;
};

// The no-update reasons of code 1001.
namespace NoUpdateReason {
constexpr int onLatestVersion = 1;
constexpr int onNewerThanLatestVersion = 2;
constexpr int systemIsTooOld = 3;
constexpr int systemIsTooNew = 4;
constexpr int hardwareDoesNotSupport = 5;
} // namespace NoUpdateReason

// The choice in the update window to skip the offered version.
constexpr int skipVersionChoice = 0;

class UpdateEngineDelegate {
public:
    virtual ~UpdateEngineDelegate() = default;
    virtual QUrl feedURL() = 0;
    virtual void didFindValidUpdate(const UpdateItem& item) = 0;
    virtual void willDownloadUpdate(const UpdateItem& item) = 0;
    virtual void didDownloadUpdate(const UpdateItem& item) = 0;
    virtual void failedToDownloadUpdate(const UpdateItem& item, const UpdateEngineError& error) = 0;
    // True: the delegate holds the handler, which installs and relaunches at once.
    virtual bool willInstallUpdateOnQuit(const UpdateItem& item, std::function<void()> installAndRelaunch) = 0;
    // True: the relaunch waits until the delegate runs the handler.
    virtual bool shouldPostponeRelaunch(const UpdateItem& item, std::function<void()> relaunch) = 0;
    virtual void didNotFindUpdate(const UpdateEngineError& error) = 0;
    virtual void didAbortWithError(const UpdateEngineError& error) = 0;
    virtual void userMadeChoice(int choice, const UpdateItem& item) = 0;
    virtual void didFinishUpdateCycle(const std::optional<UpdateEngineError>& error) = 0;
    virtual bool shouldPresentScheduledUpdate(const UpdateItem& item, bool immediateFocus) = 0;
    virtual void showVersionHistory(const UpdateItem& item) = 0;
};

class UpdateEngine {
public:
    virtual ~UpdateEngine() = default;
    virtual void start() = 0;
    virtual bool automaticallyChecks() const = 0;
    virtual void setAutomaticallyChecks(bool on) = 0;
    virtual void setAutomaticallyDownloads(bool on) = 0;
    virtual bool canCheckForUpdates() const = 0;
    virtual void checkInBackground() = 0;
    // A check the user asked for; its outcome is shown in the engine's update window.
    virtual void checkForUpdates() = 0;
};

} // namespace vl::maintenance
