#pragma once

// Decides when to ask the user to restart for a downloaded update: never during a critical
// operation or while the Quick Search panel shows, an hour after Later for that version, and a
// restart the user asked for while it was unsafe is carried out once it becomes safe, within two
// minutes. The prompt itself is an UpdatePromptPresenting. Main thread only.
#include "maintenance/update_status.h"
#include "support/scheduler.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace vl::maintenance {

class UpdatePromptPresenting {
public:
    virtual ~UpdatePromptPresenting() = default;
    virtual bool isShowing() const = 0;
    virtual void show(const std::optional<QString>& version, std::function<void()> restart,
                      std::function<void()> later) = 0;
    virtual void close() = 0;
};

class InertUpdatePromptPresenter final : public UpdatePromptPresenting {
public:
    bool isShowing() const override { return false; }
    void show(const std::optional<QString>&, std::function<void()>, std::function<void()>) override {}
    void close() override {}
};

// The prompt: "Vellumet <version> is ready", the message, Later and Restart Now, in a floating
// panel that does not take the focus. Closing the panel counts as Later.
class UpdatePromptView : public QWidget {
public:
    UpdatePromptView(const std::optional<QString>& version, std::function<void()> restart, std::function<void()> later,
                     QWidget* parent = nullptr);
    static QString title(const std::optional<QString>& version);
};

class UpdatePromptWindowController final : public UpdatePromptPresenting {
public:
    ~UpdatePromptWindowController() override;
    bool isShowing() const override { return m_window != nullptr; }
    void show(const std::optional<QString>& version, std::function<void()> restart,
              std::function<void()> later) override;
    void close() override;
    QWidget* window() const { return m_window; }

private:
    void windowWillClose();

    QPointer<QWidget> m_window;
    std::function<void()> m_later;
};

class UpdateReminder {
public:
    UpdateReminder(std::function<UpdateSnapshot()> snapshot, std::function<bool()> isSafe,
                   std::function<void()> restart, std::shared_ptr<UpdatePromptPresenting> presenter,
                   std::function<QDateTime()> now, support::Scheduler& scheduler);
    ~UpdateReminder();

    void start();
    void evaluate();
    void requestRestart();
    std::function<bool()> isSuppressed = [] { return false; };

    // The prompt's own callbacks, for its version.
    void restartChosen(const std::optional<QString>& version);
    void laterChosen(const std::optional<QString>& version);

    static std::optional<QString> promptVersion(const UpdateSnapshot& snapshot);

private:
    void showPrompt(const std::optional<QString>& version);
    void scheduleTick();

    std::function<UpdateSnapshot()> m_snapshot;
    std::function<bool()> m_isSafe;
    std::function<void()> m_restart;
    std::shared_ptr<UpdatePromptPresenting> m_presenter;
    std::function<QDateTime()> m_now;
    support::Scheduler& m_scheduler;
    std::optional<QDateTime> m_laterAt;
    std::optional<QString> m_laterVersion;
    std::optional<support::ScheduledCall> m_timer;
    std::optional<QDateTime> m_restartRequestedAt;
    std::optional<QString> m_restartRequestedVersion;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace vl::maintenance
