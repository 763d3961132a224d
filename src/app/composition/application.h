#pragma once

// The application object and what it owns: quitting and one instance per user session.
//
// Quitting (QuitHandling): while a capability runs one of the critical operations its
// descriptor declares, quitting asks first ("Quit Vellumet?"), once, and a refusal leaves every
// window and sheet as it was. The application's own Quit, the desktop session's quit request
// (the session manager's commit-data request, which a refusal cancels) and a second start with
// "--quit" all go through it. A confirmed quit ends the sheets of open windows, innermost first,
// and closes those windows. SIGTERM and SIGINT quit cleanly without asking: they come from a
// process that will not wait for an answer.
//
// One instance (SingleInstance): the first start listens on a local socket named after the user
// and the configuration folder; a second start hands its arguments (files to open, or "--quit")
// and working folder to the running instance and exits. A second start without arguments is a
// reopen.
#include <QApplication>
#include <QJsonObject>
#include <QMetaType>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QLocalServer;
class QLocalSocket;
class QSocketNotifier;

namespace vl::app {

// ---- quitting ------------------------------------------------------------------------------

class QuitHandling : public QObject {
    Q_OBJECT

public:
    // The quit reasons of the critical operations running now (empty: quit without asking).
    using QuitReasons = std::function<QStringList()>;
    // Asks the user; true to quit.
    using ConfirmQuit = std::function<bool(const QStringList& reasons)>;

    static inline const QString quitArgument = QStringLiteral("--quit");

    QuitHandling(QuitReasons reasons, ConfirmQuit confirm, std::function<void()> quit, QObject* parent = nullptr);

    // The reasons of the shared update-installation safety policy.
    static QuitReasons policyReasons();
    // The modal alert: "Quit Vellumet?", the reasons and "Quitting now will lose it.", with
    // "Cancel" (the default) and "Quit".
    static bool showQuitConfirmation(const QStringList& reasons);
    // The alert's informative text: the reasons and the closing sentence joined by one blank.
    static QString confirmationText(const QStringList& reasons);

    // The whole quit: asks when something critical runs; on yes ends the sheets and closes their
    // windows, then quits. False when the user refused (nothing was closed).
    bool requestQuit();
    // The session manager's question. True when the session may go on; false asks the caller
    // to cancel the shutdown. Without leave to interact nothing can be asked, and the session
    // goes on.
    bool answerSessionQuit(bool allowsInteraction);
    // True only while a confirmed quit is carried out, so that nothing asks a second time.
    bool isFinishingAConfirmedQuit() const { return m_isFinishingAConfirmedQuit; }

    // The top-level windows (not themselves sheets) with at least one sheet: a window-modal
    // dialog on screen.
    static QList<QWidget*> windowsWithSheets();
    static QList<QWidget*> sheetsOf(QWidget* window);
    // Ends the window's sheets, last first, each after its own sheets.
    static void endSheets(QWidget* window);

private:
    QuitReasons m_reasons;
    ConfirmQuit m_confirm;
    std::function<void()> m_quit;
    bool m_isFinishingAConfirmedQuit = false;
};

// ---- one instance -----------------------------------------------------------------------------

// What a second start hands to the running instance.
struct InstanceMessage {
    QStringList arguments;
    QString workingDirectory;

    friend bool operator==(const InstanceMessage&, const InstanceMessage&) = default;

    QByteArray encode() const; // one JSON object and a newline
    static std::optional<InstanceMessage> decode(const QByteArray& line);

    bool asksToQuit() const { return arguments.contains(QuitHandling::quitArgument); }
    // The arguments that are not options, as file URLs (relative paths against the working
    // folder; "file:" URLs as they are).
    QList<QUrl> files() const;
    // No file and no request: the user started the application again.
    bool isReopen() const { return !asksToQuit() && files().isEmpty(); }
};

class SingleInstance : public QObject {
    Q_OBJECT

public:
    enum class Role {
        primary,   // this process is the instance; it listens for later starts
        secondary, // another instance runs and took the arguments
        failed,    // neither: the socket could not be claimed (the caller may run alone)
    };

    explicit SingleInstance(QString serverName, QObject* parent = nullptr);
    ~SingleInstance() override;

    // "vellumet-<user id>-<hash of the configuration folder>": one instance per user and
    // configuration, so that tests with their own configuration run beside a real instance.
    static QString defaultServerName();

    // Hands the message to a running instance, or becomes the instance. A stale socket left by a
    // crashed instance is replaced. The claim is serialised by a lock file so that two starts at
    // the same moment cannot both become the instance.
    Role claim(const InstanceMessage& message, int timeoutMs = 3000);

    Role role() const { return m_role; }
    QString serverName() const { return m_serverName; }

Q_SIGNALS:
    // A later start's message (primary only).
    void messageReceived(const vl::app::InstanceMessage& message);

private:
    bool handOver(const InstanceMessage& message, int timeoutMs);
    bool listen();
    void acceptConnections();
    void readFrom(QLocalSocket* socket);

    QString m_serverName;
    Role m_role = Role::failed;
    QLocalServer* m_server = nullptr;
};

// ---- the application object ---------------------------------------------------------------

class VellumetApplication : public QApplication {
    Q_OBJECT

public:
    VellumetApplication(int& argc, char** argv);
    ~VellumetApplication() override;

    static VellumetApplication* instance();

    QuitHandling& quitHandling() { return *m_quit; }
    SingleInstance& singleInstance() { return *m_instance; }

    // The process's own message (its arguments without the program name, and its working
    // folder).
    InstanceMessage ownMessage() const;
    // Claims the instance with this process's arguments; false when another instance took them.
    bool becomeInstance();

    // What a message asks: quit, reopen, or open files. `reopen` decides the reopen.
    static void handle(const InstanceMessage& message, QuitHandling& quit, const std::function<void()>& reopen,
                       const std::function<void(const QList<QUrl>&)>& openFiles);

private:
    void installSignalHandlers();

    std::unique_ptr<QuitHandling> m_quit;
    std::unique_ptr<SingleInstance> m_instance;
    QSocketNotifier* m_signalNotifier = nullptr;
};

} // namespace vl::app

Q_DECLARE_METATYPE(vl::app::InstanceMessage)
