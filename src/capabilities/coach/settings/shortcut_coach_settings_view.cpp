#include "capabilities/coach/settings/shortcut_coach_settings_view.h"

#include "capabilities/coach/keycaps/keyboard_keycap.h"
#include "capabilities/coach/shortcut_coach_module.h"

#include "core/keyboard_shortcut_registry.h"
#include "core/permission_model.h"
#include "permissions/permissions_settings_page_button.h"
#include "platform/ui/system_symbol.h"
#include "settings/plugins/capability_control.h"
#include "settings/settings_app_model.h"
#include "settings/widgets/settings_button.h"
#include "settings/widgets/settings_group.h"
#include "settings/widgets/settings_note.h"
#include "settings/widgets/settings_palette.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vl::coach {

namespace {

QLabel* secondaryText(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    label->setPalette(palette);
    return label;
}

} // namespace

QStringList ShortcutCoachSettingsView::legendKeys()
{
    // The keys a hint can show, as this desktop writes them: Command is Ctrl in another program's
    // menus and Super in desktop-wide shortcuts, both listed on their own.
    QStringList keys;
    for (const auto& entry : core::KeyboardGlyphLegendEntry::all()) {
        const QString name = entry.semanticKey == core::KeyboardSemanticKey(core::KeyboardSemanticKey::Kind::command)
                                 ? QStringLiteral("Super")
                                 : entry.name;
        if (!name.isEmpty() && !keys.contains(name))
            keys << name;
    }
    return keys;
}

namespace {

QWidget* legend(QWidget* parent)
{
    auto* grid = new QWidget(parent);
    grid->setObjectName(QStringLiteral("settings.coach.legend"));
    auto* layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(8);
    layout->setVerticalSpacing(10);
    constexpr int columns = 5;
    const QStringList keys = ShortcutCoachSettingsView::legendKeys();
    for (int i = 0; i < int(keys.size()); ++i) {
        auto* cap = new KeyboardKeycap(keys[i], false, grid);
        cap->setAccessibleName(keys[i]);
        layout->addWidget(cap, i / columns, i % columns, Qt::AlignLeft);
    }
    layout->setColumnStretch(columns, 1);
    // Keycaps keep their height when the page is short: the page scrolls instead.
    const int rows = (int(keys.size()) + columns - 1) / columns;
    grid->setMinimumHeight(rows * 28 + (rows - 1) * 10);
    return grid;
}

} // namespace

ShortcutCoachSettingsView::ShortcutCoachSettingsView(ShortcutCoachSettingsServices services, QWidget* parent)
    : settings::SettingsPage(parent)
    , m_services(std::move(services))
{
    setObjectName(QStringLiteral("settings.keyboardShortcutter"));
    setNavigationTitle(QStringLiteral("Shortcut Coach"));

    addContent(new settings::CapabilityControl(*m_services.model, core::Capability::keyboardShortcutter, {},
                                               std::nullopt, {}, {}, this));

    m_restartGroup = new settings::SettingsGroup(QStringLiteral("Restart required"), std::nullopt, nullptr, this);
    m_restartGroup->addRow(secondaryText(QStringLiteral("Restart Vellumet to finish applying ")
                                             + core::title(core::MacPermission::accessibility) + QStringLiteral(" or ")
                                             + core::title(core::MacPermission::inputMonitoring) + QLatin1Char('.'),
                                         m_restartGroup));
    auto* restart = new settings::SettingsButton(QStringLiteral("Restart Vellumet"));
    connect(restart, &QAbstractButton::clicked, this, [this] {
        if (m_services.restart)
            m_services.restart();
    });
    m_restartGroup->addRow(restart);
    addContent(m_restartGroup);

    m_setupGroup = new settings::SettingsGroup(QStringLiteral("Setup required"), std::nullopt, nullptr, this);
    // One row: the explanation and, while the desktop's accessibility switch is off (other
    // programs publish their menus only while it is on), the way to turn it on.
    auto* explanation = new QWidget(m_setupGroup);
    auto* explanationLayout = new QVBoxLayout(explanation);
    explanationLayout->setContentsMargins(0, 0, 0, 0);
    explanationLayout->setSpacing(8);
    // What is missing, said by the refresh: the permissions, the desktop's switch, or both.
    m_missingText = secondaryText(QString(), explanation);
    m_missingText->setObjectName(QStringLiteral("settings.coach.missing"));
    explanationLayout->addWidget(m_missingText);
    m_switchRow = new QWidget(explanation);
    auto* switchLayout = new QVBoxLayout(m_switchRow);
    switchLayout->setContentsMargins(0, 0, 0, 0);
    auto* switchText = secondaryText(switchOffText(), m_switchRow);
    switchText->setObjectName(QStringLiteral("settings.coach.switchOff"));
    switchLayout->addWidget(switchText);
    auto* enable = new settings::SettingsButton(QStringLiteral("Turn On Accessibility"));
    enable->setObjectName(QStringLiteral("settings.coach.enableAccessibility"));
    connect(enable, &QAbstractButton::clicked, this, [this] {
        if (m_services.enableAccessibility)
            m_services.enableAccessibility();
        if (m_services.coach) {
            if (isOn())
                m_services.coach->detector().start();
            m_services.coach->status().refresh(m_services.coach->detector());
        }
        refresh();
    });
    switchLayout->addWidget(enable, 0, Qt::AlignLeft);
    explanationLayout->addWidget(m_switchRow);
    m_setupGroup->addRow(explanation);
    m_setupGroup->addRow(new permissions::OpenPermissionsButton(
        m_services.openSection ? m_services.openSection : [](const core::SettingsSection&) {}, m_setupGroup));
    addContent(m_setupGroup);

    auto* statusGroup = new settings::SettingsGroup(QStringLiteral("Status"), std::nullopt, nullptr, this);
    auto* statusRow = new QWidget(statusGroup);
    auto* statusLayout = new QHBoxLayout(statusRow);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    statusLayout->setSpacing(6);
    m_statusIcon = new QLabel(statusRow);
    m_statusText = new QLabel(statusRow);
    m_statusText->setObjectName(QStringLiteral("settings.coach.status"));
    statusLayout->addWidget(m_statusIcon);
    statusLayout->addWidget(m_statusText);
    m_tryAgain = new settings::SettingsButton(QStringLiteral("Try Again"));
    m_tryAgain->setObjectName(QStringLiteral("settings.coach.tryAgain"));
    connect(m_tryAgain, &QAbstractButton::clicked, this, [this] {
        if (!m_services.coach)
            return;
        if (isOn())
            m_services.coach->detector().start();
        m_services.coach->status().refresh(m_services.coach->detector());
        refresh();
    });
    statusLayout->addWidget(m_tryAgain);
    statusLayout->addStretch(1);
    statusGroup->addRow(statusRow);
    m_test = new settings::SettingsButton(QStringLiteral("Send Test Suggestion"));
    m_test->setObjectName(QStringLiteral("settings.coach.test"));
    connect(m_test, &QAbstractButton::clicked, this, [this] {
        if (m_services.coach)
            m_services.coach->sendTestSuggestion();
    });
    statusGroup->addRow(m_test);
    addContent(statusGroup);

    auto* symbols = new settings::SettingsGroup(QStringLiteral("Keys in hints"), std::nullopt, nullptr, this);
    symbols->addRow(legend(symbols));
    addContent(symbols);

    auto* history = new settings::SettingsGroup(std::nullopt, std::nullopt, nullptr, this);
    auto* open = new settings::SettingsButton(QStringLiteral("Open Shortcut Coach History"));
    open->setObjectName(QStringLiteral("settings.coach.openHistory"));
    connect(open, &QAbstractButton::clicked, this, [this] {
        if (m_services.openHistory)
            m_services.openHistory();
    });
    history->addRow(open);
    history->addRow(secondaryText(QStringLiteral("View, filter, and clear detected actions in Quick Search’s Hotkeys "
                                                 "tab, which Settings › Quick Search shows or hides."),
                                  history));
    addContent(history);

    connect(m_services.model, &settings::SettingsAppModel::changed, this, &ShortcutCoachSettingsView::refresh);
    if (m_services.coach)
        connect(&m_services.coach->status(), &ShortcutCoachStatus::changed, this, &ShortcutCoachSettingsView::refresh);
    refresh();
}

QString ShortcutCoachSettingsView::switchOffText()
{
    return ShortcutCoachModule::accessibilitySwitchOffText()
           + QStringLiteral(" Turning it on applies to the whole desktop and stays on; Qt programs that are already "
                            "running need a restart before Shortcut Coach can see them.");
}

bool ShortcutCoachSettingsView::isOn() const
{
    return m_services.model->enabledCapabilities().contains(core::Capability::keyboardShortcutter);
}

ShortcutCoachSettingsView::Status ShortcutCoachSettingsView::status() const
{
    if (!isOn())
        return Status::off;
    const bool ready = m_services.readiness ? m_services.readiness().isReady() : false;
    if (!ready)
        return Status::setupNeeded;
    // Granted, and the desktop's accessibility switch off: that, not a lost connection, is why
    // nothing is watched.
    if (m_services.accessibilityEnabled && !m_services.accessibilityEnabled())
        return Status::accessibilityOff;
    const bool monitoring = m_services.coach
                            && m_services.coach->status().detectorStatus().kind == DetectorStatus::Kind::monitoring;
    return monitoring ? Status::ready : Status::reconnect;
}

QString ShortcutCoachSettingsView::statusText(Status status)
{
    switch (status) {
    case Status::off: return QStringLiteral("Off");
    case Status::setupNeeded: return QStringLiteral("Setup Needed");
    case Status::ready: return QStringLiteral("Ready");
    case Status::reconnect: return QStringLiteral("Shortcut Coach needs to reconnect");
    case Status::accessibilityOff: return QStringLiteral("Accessibility is off on this desktop");
    }
    return {};
}

void ShortcutCoachSettingsView::refresh()
{
    const bool on = isOn();
    const bool restartPending = m_services.restartPending && m_services.restartPending();
    const std::vector<core::MacPermission> outstanding =
        m_services.readiness ? m_services.readiness().outstandingPermissions() : std::vector<core::MacPermission>{};
    const bool setupMissing = !outstanding.empty();
    const bool switchOff = m_services.accessibilityEnabled && !m_services.accessibilityEnabled();
    m_restartGroup->setVisible(on && restartPending);
    m_setupGroup->setVisible(on && !restartPending && (setupMissing || switchOff));
    m_switchRow->setVisible(switchOff);
    m_missingText->setVisible(setupMissing);
    m_missingText->setText(QStringLiteral("Shortcut Coach needs ") + core::listText(outstanding)
                           + QStringLiteral(" to recognize supported actions in other programs."));

    const Status current = status();
    QString symbol;
    QColor colour;
    switch (current) {
    case Status::off:
        symbol = QStringLiteral("power");
        colour = palette().color(QPalette::PlaceholderText);
        break;
    case Status::setupNeeded:
    case Status::reconnect:
    case Status::accessibilityOff:
        symbol = QStringLiteral("exclamationmark.triangle.fill");
        colour = settings::SettingsPalette::system(platform::SystemColor::orange, palette());
        break;
    case Status::ready:
        symbol = QStringLiteral("checkmark.circle.fill");
        colour = settings::SettingsPalette::system(platform::SystemColor::green, palette());
        break;
    }
    m_statusIcon->setPixmap(platform::SystemSymbol::pixmap(symbol, 16, colour, devicePixelRatioF()));
    m_statusText->setText(statusText(current));
    QPalette textPalette = m_statusText->palette();
    textPalette.setColor(QPalette::WindowText, colour);
    m_statusText->setPalette(textPalette);
    m_tryAgain->setVisible(current == Status::reconnect);
    m_test->setEnabled(on && m_services.readiness && m_services.readiness().isReady());
}

} // namespace vl::coach
