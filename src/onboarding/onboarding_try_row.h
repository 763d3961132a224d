#pragma once

// The row that lets the user try a plugin: the instruction as a row label, and, when there is an
// action, a "Try It" button ("onboarding.try") at the trailing end. While the row is blocked the
// button is disabled and its tooltip tells why.
#include <QWidget>

#include <functional>
#include <optional>

namespace vl::settings {
class SettingsButton;
class SettingsRowLabel;
} // namespace vl::settings

namespace vl::onboarding {

class OnboardingTryRow final : public QWidget {
    Q_OBJECT

public:
    OnboardingTryRow(const QString& hint, std::function<void()> tryIt, std::optional<QString> blocked = std::nullopt,
                     QWidget* parent = nullptr);

    void setBlocked(std::optional<QString> blocked);
    std::optional<QString> blocked() const { return m_blocked; }

    settings::SettingsRowLabel* label() const { return m_label; }
    // Null without an action.
    settings::SettingsButton* tryButton() const { return m_try; }

    // "Allow the permission above first." for one outstanding permission, "Allow the permissions
    // above first." for more; none for none.
    static std::optional<QString> blockingText(int outstandingCount);

private:
    settings::SettingsRowLabel* m_label;
    settings::SettingsButton* m_try = nullptr;
    std::optional<QString> m_blocked;
};

} // namespace vl::onboarding
