#pragma once

// The update engine of a per-user installation: checks the signed feed at start and then daily,
// downloads the chosen release to a file (no larger than its stated length and 512 MiB, never
// redirected to plain http), checks its Ed25519 signature before anything reads it, unpacks it
// with the strict archive filter into "<version>.partial", checks that the release says it is
// that version, newer than the running one and a per-user installation, and then offers the
// delegate a handler that swaps it in and relaunches. The checks and the unpacking run on a
// worker. Any failed check removes what was unpacked and changes nothing. A version already
// installed (waiting for a restart) or swapped back is not offered. Checks the user asks for
// show the update window. Main thread.
#include "maintenance/update_engine.h"
#include "maintenance/update_feed.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QTimer;

namespace vl::platform {
class HttpReply;
class HttpSession;
}

namespace vl::maintenance {

class UpdateWindow;

class FeedUpdateEngine final : public QObject, public UpdateEngine {
public:
    static constexpr qint64 maximumDownload = 512LL * 1024 * 1024;

    struct Settings {
        QString runningVersion;
        QByteArray publicKey;
        QString home;           // the installation lives below it
        QString downloadFolder; // where downloads are kept while they are checked
        UpdateFeed::Host host;
        bool showsWindows = true;
        // Ends the application after an installation; the relaunch follows the event loop.
        std::function<void()> quit;
        // Where the automatic-check and skipped-version settings are kept.
        QString settingsFile;

        static Settings live(const QString& runningVersion, const QByteArray& publicKey);
    };

    FeedUpdateEngine(UpdateEngineDelegate& delegate, Settings settings);
    ~FeedUpdateEngine() override;

    void start() override;
    bool automaticallyChecks() const override;
    void setAutomaticallyChecks(bool on) override;
    void setAutomaticallyDownloads(bool on) override { m_automaticallyDownloads = on; }
    bool canCheckForUpdates() const override { return m_started && !m_busy; }
    void checkInBackground() override { check(false); }
    void checkForUpdates() override { check(true); }

    // Tests: the window of the last user-initiated check.
    UpdateWindow* window() const;
    // A finished download at `path`: its length, signature, archive and release are checked on a
    // worker, then it is offered (or refused) on the main thread. Tests start here with a file.
    void checkDownload(const UpdateItem& item, const QString& path);
    // The held installation runs (Install Update in the window, or a restart).
    std::function<void()> installRequested;

private:
    void check(bool userInitiated);
    void feedArrived(platform::HttpReply* reply, bool userInitiated);
    void download(const UpdateItem& item);
    void failVerification(const UpdateItem& item, const QString& path, const QString& partial, const QString& why);
    void install(const UpdateItem& item);
    void finishCycle(const std::optional<UpdateEngineError>& error);
    void showWindow(const std::function<void(UpdateWindow&)>& fill);
    QString skippedVersion() const;
    void setSkippedVersion(const QString& version);

    UpdateEngineDelegate& m_delegate;
    Settings m_settings;
    std::unique_ptr<platform::HttpSession> m_network;
    QTimer* m_daily = nullptr;
    QPointer<UpdateWindow> m_window;
    bool m_started = false;
    bool m_busy = false;
    bool m_automaticallyDownloads = false;
    bool m_userCheck = false;
    bool m_held = false;             // the delegate holds an installation of a verified download
    bool m_installWhenReady = false; // Install Update was chosen before the download was ready
};

// After the event loop ends: replaces the process with the executable a finished installation
// named (arguments kept). Does nothing when no installation asked for it.
class UpdateRelaunch {
public:
    static void request(const QString& executable);
    static std::optional<QString> requested();
    [[noreturn]] static void exec(const QString& executable, char** argv);
    static void execIfRequested(char** argv);
};

} // namespace vl::maintenance
