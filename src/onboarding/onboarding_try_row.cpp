#include "onboarding/onboarding_try_row.h"

#include "settings/widgets/settings_button.h"
#include "settings/widgets/settings_row_label.h"

#include <QHBoxLayout>

namespace vl::onboarding {

OnboardingTryRow::OnboardingTryRow(const QString& hint, std::function<void()> tryIt, std::optional<QString> blocked,
                                   QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    m_label = new settings::SettingsRowLabel(hint, std::nullopt, this);
    row->addWidget(m_label, 1, Qt::AlignVCenter);
    if (tryIt) {
        m_try = new settings::SettingsButton(QStringLiteral("Try It"), false, this);
        m_try->setObjectName(QStringLiteral("onboarding.try"));
        connect(m_try, &QAbstractButton::clicked, this, [tryIt = std::move(tryIt)] { tryIt(); });
        row->addWidget(m_try, 0, Qt::AlignVCenter);
    }
    setBlocked(std::move(blocked));
}

void OnboardingTryRow::setBlocked(std::optional<QString> blocked)
{
    m_blocked = std::move(blocked);
    if (!m_try)
        return;
    m_try->setEnabled(!m_blocked);
    m_try->setToolTip(m_blocked.value_or(QString()));
}

std::optional<QString> OnboardingTryRow::blockingText(int outstandingCount)
{
    if (outstandingCount <= 0)
        return std::nullopt;
    return QStringLiteral("Allow the ") + (outstandingCount == 1 ? QStringLiteral("permission") : QStringLiteral("permissions")) +
           QStringLiteral(" above first.");
}

} // namespace vl::onboarding
