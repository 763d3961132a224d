#include "maintenance/update_reminder.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

namespace vl::maintenance {

namespace {
constexpr qint64 snoozeSeconds = 3600;
constexpr qint64 restartRequestSeconds = 120;
constexpr std::chrono::milliseconds tick{60000};

// The panel tells its controller when it closes, by its close button or otherwise.
class PromptPanel final : public QWidget {
public:
    std::function<void()> willClose;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        if (willClose) {
            const auto callback = std::move(willClose);
            willClose = nullptr;
            callback();
        }
        QWidget::closeEvent(event);
    }
};
} // namespace

UpdatePromptView::UpdatePromptView(const std::optional<QString>& version, std::function<void()> restart,
                                   std::function<void()> later, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("updatePrompt"));
    setFixedWidth(420);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 20, 20, 20);
    row->setSpacing(16);
    auto* icon = new QLabel;
    icon->setPixmap(QApplication::windowIcon().isNull()
                        ? style()->standardIcon(QStyle::SP_BrowserReload).pixmap(64, 64)
                        : QApplication::windowIcon().pixmap(64, 64));
    icon->setFixedSize(64, 64);
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(8);
    auto* heading = new QLabel(title(version));
    heading->setObjectName(QStringLiteral("updatePrompt.title"));
    QFont font = heading->font();
    font.setPointSize(15);
    font.setWeight(QFont::DemiBold);
    heading->setFont(font);
    auto* message =
        new QLabel(QStringLiteral("Restart Vellumet to get the newest features and fixes. It takes a few seconds."));
    message->setWordWrap(true);
    QFont messageFont = message->font();
    messageFont.setPointSize(13);
    message->setFont(messageFont);
    message->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(heading);
    column->addWidget(message);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 6, 0, 0);
    buttons->addStretch();
    auto* laterButton = new QPushButton(QStringLiteral("Later"));
    laterButton->setObjectName(QStringLiteral("updatePrompt.later"));
    auto* restartButton = new QPushButton(QStringLiteral("Restart Now"));
    restartButton->setObjectName(QStringLiteral("updatePrompt.restart"));
    restartButton->setDefault(true);
    restartButton->setFocus(); // Space restarts once the panel is activated
    connect(laterButton, &QPushButton::clicked, this, [later] { if (later) later(); });
    connect(restartButton, &QPushButton::clicked, this, [restart] { if (restart) restart(); });
    buttons->addWidget(laterButton);
    buttons->addWidget(restartButton);
    column->addLayout(buttons);
    row->addLayout(column, 1);
}

QString UpdatePromptView::title(const std::optional<QString>& version)
{
    return version ? QStringLiteral("Vellumet %1 is ready").arg(*version) : QStringLiteral("A Vellumet update is ready");
}

UpdatePromptWindowController::~UpdatePromptWindowController()
{
    close();
}

void UpdatePromptWindowController::show(const std::optional<QString>& version, std::function<void()> restart,
                                        std::function<void()> later)
{
    if (m_window) {
        static_cast<PromptPanel*>(m_window.data())->willClose = nullptr;
        m_window->close();
        m_window->deleteLater();
    }
    auto* panel = new PromptPanel;
    panel->setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    panel->setAttribute(Qt::WA_ShowWithoutActivating);
    panel->setWindowTitle(QStringLiteral("Vellumet Update"));
    panel->setObjectName(QStringLiteral("updatePromptPanel"));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new UpdatePromptView(version, std::move(restart), later));
    panel->willClose = [this] { windowWillClose(); };
    panel->adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        panel->move(screen->availableGeometry().center() - panel->rect().center());
    m_window = panel;
    m_later = std::move(later);
    panel->show();
    panel->raise();
}

void UpdatePromptWindowController::close()
{
    m_later = nullptr;
    if (m_window) {
        QPointer<QWidget> window = m_window;
        m_window = nullptr;
        static_cast<PromptPanel*>(window.data())->willClose = nullptr;
        window->close();
        window->deleteLater();
    }
}

void UpdatePromptWindowController::windowWillClose()
{
    const auto later = std::move(m_later);
    m_later = nullptr;
    if (m_window)
        m_window->deleteLater();
    m_window = nullptr;
    if (later)
        later();
}

UpdateReminder::UpdateReminder(std::function<UpdateSnapshot()> snapshot, std::function<bool()> isSafe,
                               std::function<void()> restart, std::shared_ptr<UpdatePromptPresenting> presenter,
                               std::function<QDateTime()> now, support::Scheduler& scheduler)
    : m_snapshot(std::move(snapshot))
    , m_isSafe(std::move(isSafe))
    , m_restart(std::move(restart))
    , m_presenter(std::move(presenter))
    , m_now(std::move(now))
    , m_scheduler(scheduler)
{
}

UpdateReminder::~UpdateReminder()
{
    if (m_timer)
        m_timer->cancel();
}

std::optional<QString> UpdateReminder::promptVersion(const UpdateSnapshot& snapshot)
{
    switch (snapshot.status.kind) {
    case UpdateStatus::Kind::downloaded:
    case UpdateStatus::Kind::readyToRestart:
    case UpdateStatus::Kind::deferred:
        return snapshot.status.text;
    default:
        return std::nullopt;
    }
}

void UpdateReminder::start()
{
    if (m_timer)
        return;
    scheduleTick();
}

void UpdateReminder::scheduleTick()
{
    m_timer = m_scheduler.schedule(tick, [this, alive = std::weak_ptr<bool>(m_alive)] {
        if (!alive.lock())
            return;
        evaluate();
        scheduleTick();
    });
}

void UpdateReminder::evaluate()
{
    const UpdateSnapshot snapshot = m_snapshot();
    const auto version = promptVersion(snapshot);
    if (!snapshot.canRestart) {
        m_restartRequestedAt.reset();
        if (m_presenter->isShowing())
            m_presenter->close();
        return;
    }
    const QDateTime now = m_now();
    if (m_restartRequestedAt) {
        if (m_restartRequestedVersion == version && m_restartRequestedAt->secsTo(now) <= restartRequestSeconds) {
            if (m_isSafe() && !isSuppressed()) {
                m_restartRequestedAt.reset();
                m_restart();
            }
            return;
        }
        m_restartRequestedAt.reset();
        m_laterAt.reset();
    }
    if (m_presenter->isShowing() || !m_isSafe() || isSuppressed())
        return;
    if (!m_laterAt || m_laterVersion != version || m_laterAt->secsTo(now) >= snoozeSeconds)
        showPrompt(version);
}

void UpdateReminder::requestRestart()
{
    const UpdateSnapshot snapshot = m_snapshot();
    if (!snapshot.canRestart)
        return;
    m_restartRequestedAt.reset();
    if (!m_presenter->isShowing())
        showPrompt(promptVersion(snapshot));
}

void UpdateReminder::showPrompt(const std::optional<QString>& version)
{
    const std::weak_ptr<bool> alive = m_alive;
    m_presenter->show(
        version,
        [this, alive, version] {
            if (alive.lock())
                restartChosen(version);
        },
        [this, alive, version] {
            if (alive.lock())
                laterChosen(version);
        });
}

void UpdateReminder::restartChosen(const std::optional<QString>& version)
{
    m_laterAt = m_now();
    m_laterVersion = version;
    m_presenter->close();
    if (m_isSafe()) {
        m_restart();
        return;
    }
    m_restartRequestedAt = m_now();
    m_restartRequestedVersion = version;
}

void UpdateReminder::laterChosen(const std::optional<QString>& version)
{
    m_laterAt = m_now();
    m_laterVersion = version;
    m_presenter->close();
}

} // namespace vl::maintenance
