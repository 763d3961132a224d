#include "onboarding/onboarding_view.h"

#include "core/capability_catalog.h"
#include "onboarding/onboarding_app_model.h"
#include "onboarding/onboarding_choose_plugins.h"
#include "onboarding/onboarding_quick_search.h"
#include "onboarding/onboarding_ready.h"
#include "onboarding/onboarding_set_up.h"
#include "permissions/permission_setup_flow.h"
#include "settings/widgets/settings_button.h"
#include "settings/widgets/settings_hero.h"
#include "settings/widgets/settings_label.h"
#include "settings/window/settings_page.h"
#include "settings/widgets/settings_palette.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QShortcut>
#include <QVBoxLayout>

namespace vl::onboarding {

using settings::SettingsButton;
using settings::SettingsPalette;
using shortcuts::SpotlightShortcutConflictStatus;

namespace {

// The footer bar: its buttons, with a one-point divider line along its top edge.
class FooterBar final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(QRect(0, 0, width(), 1), SettingsPalette::divider(palette()));
    }
};

} // namespace

OnboardingView::OnboardingView(OnboardingAppModel& model, std::function<void()> dismissMainWindow, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_dismissMainWindow(std::move(dismissMainWindow))
{
    setObjectName(QStringLiteral("onboarding"));
    setFixedSize(viewSize);
    setFont(settings::systemFont(13));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_pageHolder = new QVBoxLayout;
    m_pageHolder->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_pageHolder, 1);

    auto* footer = new FooterBar(this);
    footer->setObjectName(QStringLiteral("onboarding.footer"));
    auto* bar = new QHBoxLayout(footer);
    bar->setContentsMargins(18, 12, 18, 12);
    bar->setSpacing(8);
    auto* close = new SettingsButton(QStringLiteral("Close"), false, footer);
    close->setObjectName(QStringLiteral("onboarding.close"));
    close->setToolTip(QStringLiteral("Closes setup. What you changed so far stays as it is."));
    m_close = close;
    auto* caption = new settings::SettingsLabel(QString(), footer);
    caption->setObjectName(QStringLiteral("onboarding.caption"));
    caption->setFont(settings::systemFont(11));
    caption->setColorRule([](const QPalette& palette) { return SettingsPalette::secondary(palette); });
    m_caption = caption;
    auto* skip = new SettingsButton(QStringLiteral("Skip"), false, footer);
    skip->setObjectName(QStringLiteral("onboarding.skip"));
    m_skip = skip;
    auto* back = new SettingsButton(QStringLiteral("Back"), false, footer);
    back->setObjectName(QStringLiteral("onboarding.back"));
    m_back = back;
    auto* next = new SettingsButton(QStringLiteral("Continue"), true, footer);
    next->setObjectName(QStringLiteral("onboarding.continue"));
    m_continue = next;
    bar->addWidget(m_close);
    bar->addWidget(m_caption);
    bar->addStretch(1);
    bar->addWidget(m_skip);
    bar->addWidget(m_back);
    bar->addWidget(m_continue);
    column->addWidget(footer);

    connect(m_close, &QAbstractButton::clicked, this, &OnboardingView::closeAction);
    connect(m_skip, &QAbstractButton::clicked, this, &OnboardingView::skipAction);
    connect(m_back, &QAbstractButton::clicked, this, &OnboardingView::backAction);
    connect(m_continue, &QAbstractButton::clicked, this, &OnboardingView::continueAction);

    // Return is the default action, Escape the cancel action (Close, during a rerun only).
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] {
            if (m_continue->isVisible() && m_continue->isEnabled())
                m_continue->click();
        });
    }
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        if (m_close->isVisible())
            m_close->click();
    });

    connect(&model, &OnboardingAppModel::isRunningSetupAgainChanged, this, &OnboardingView::updateFooter);
    connect(&model, &OnboardingAppModel::spotlightStatusChanged, this, &OnboardingView::updateFooter);
    rebuildPage();
    updateFooter();
}

void OnboardingView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    start();
}

void OnboardingView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), SettingsPalette::pageBackground(palette()));
}

void OnboardingView::start()
{
    if (m_didStart)
        return;
    // continueSetup records the loaded flow itself.
    const OnboardingFlow loaded = m_model.continueSetup();
    m_didStart = true;
    const bool stepChanged = !(loaded.step == m_flow.step);
    m_flow = loaded;
    if (stepChanged)
        rebuildPage();
    else if (m_flow.step.kind == OnboardingStep::Kind::choosePlugins)
        rebuildPage(); // its switches show the loaded choices
    updateFooter();
}

void OnboardingView::setFlow(const OnboardingFlow& flow)
{
    if (flow == m_flow)
        return;
    const bool stepChanged = !(flow.step == m_flow.step);
    m_flow = flow;
    if (m_didStart)
        m_model.recordOnboardingProgress(m_flow);
    if (stepChanged)
        rebuildPage();
    updateFooter();
}

void OnboardingView::stopPermissionSetup()
{
    auto& setup = m_model.permissionSetup();
    if (setup.isRunning())
        setup.stop();
}

void OnboardingView::continueAction()
{
    if (!canContinue())
        return;
    OnboardingFlow next = m_flow;
    switch (m_flow.step.kind) {
    case OnboardingStep::Kind::ready:
        if (m_model.isRunningSetupAgain()) {
            m_model.endSetupRerun();
        } else {
            m_model.finishSetup();
            if (m_dismissMainWindow)
                m_dismissMainWindow();
        }
        return;
    case OnboardingStep::Kind::choosePlugins:
        m_model.applyPluginChoices(m_flow.chosen, m_flow.choices);
        next.advance();
        break;
    default:
        stopPermissionSetup();
        next.advance();
        break;
    }
    setFlow(next);
}

void OnboardingView::backAction()
{
    stopPermissionSetup();
    OnboardingFlow next = m_flow;
    next.back();
    setFlow(next);
}

void OnboardingView::skipAction()
{
    if (!m_flow.step.isSetUp() || !m_flow.step.capability)
        return;
    stopPermissionSetup();
    const core::Capability plugin = *m_flow.step.capability;
    // An always-on plugin stays on, but still leaves the run.
    m_model.setCapability(plugin, false);
    OnboardingFlow next = m_flow;
    if (std::find(next.plugins.begin(), next.plugins.end(), plugin) != next.plugins.end())
        next.skipPlugin();
    setFlow(next);
}

void OnboardingView::closeAction()
{
    if (!m_model.isRunningSetupAgain())
        return;
    stopPermissionSetup();
    m_model.endSetupRerun();
}

QString OnboardingView::continueTitle(const OnboardingFlow& flow)
{
    if (flow.step.kind == OnboardingStep::Kind::ready)
        return QStringLiteral("Done");
    if (flow.step.kind == OnboardingStep::Kind::choosePlugins && !flow.chosen.empty()) {
        const auto count = flow.chosen.size();
        return QStringLiteral("Set Up ") + QString::number(count) +
               (count == 1 ? QStringLiteral(" Plugin") : QStringLiteral(" Plugins"));
    }
    return QStringLiteral("Continue");
}

bool OnboardingView::canContinue() const
{
    if (m_flow.step.kind != OnboardingStep::Kind::quickSearch)
        return true;
    return m_model.spotlightStatus().kind == SpotlightShortcutConflictStatus::Kind::noConflict;
}

void OnboardingView::rebuildPage()
{
    if (m_page) {
        m_pageHolder->removeWidget(m_page);
        m_page->hide();
        m_page->deleteLater();
    }
    m_page = new settings::SettingsPage(this);
    m_page->setObjectName(QStringLiteral("onboarding.step.") + m_flow.step.identifier());
    m_content = makeStepContent();
    m_page->addContent(m_content);
    m_page->contentLayout()->addStretch(1);
    m_pageHolder->addWidget(m_page);
    if (isVisible())
        m_page->show();
}

QWidget* OnboardingView::makeStepContent()
{
    switch (m_flow.step.kind) {
    case OnboardingStep::Kind::welcome:
        return new settings::SettingsHero(
            settings::SettingsHero::Icon::app(), QStringLiteral("Welcome to Vellumet"),
            // Named from what this version carries: ScreenGrabs waits for its work.
            QStringLiteral("Plugins for your computer: Quick Search, Clipboard History, Snippets, and more."));
    case OnboardingStep::Kind::quickSearch:
        return new OnboardingQuickSearch(m_model);
    case OnboardingStep::Kind::choosePlugins:
        return new OnboardingChoosePlugins(m_flow.choices, m_flow.chosen, [this](core::Capability plugin, bool on) {
            OnboardingFlow next = m_flow;
            if (on)
                next.chosen.insert(plugin);
            else
                next.chosen.erase(plugin);
            setFlow(next);
        });
    case OnboardingStep::Kind::setUp:
        return new OnboardingSetUp(m_model, m_flow.step.capability.value_or(core::Capability::quickSearch));
    case OnboardingStep::Kind::ready:
        return new OnboardingReady(m_model, m_flow.plugins, m_flow.chosen.size() < m_flow.choices.size());
    }
    return new QWidget;
}

void OnboardingView::updateFooter()
{
    const OnboardingStep& step = m_flow.step;
    m_close->setVisible(m_model.isRunningSetupAgain());
    const std::optional<QString> position = step.isSetUp() ? m_flow.positionText() : std::nullopt;
    m_caption->setVisible(position.has_value());
    m_caption->setText(position.value_or(QString()));
    m_skip->setVisible(step.isSetUp());
    if (step.isSetUp() && step.capability) {
        m_skip->setToolTip(QStringLiteral("Turns ") + core::CapabilityCatalog::title(*step.capability) +
                           QStringLiteral(" off and moves on."));
    }
    m_back->setVisible(step.kind != OnboardingStep::Kind::welcome && step.kind != OnboardingStep::Kind::ready);
    m_continue->setText(continueTitle(m_flow));
    m_continue->setAccessibleName(m_continue->text());
    m_continue->setObjectName(step.kind == OnboardingStep::Kind::ready ? QStringLiteral("onboarding.done")
                                                                        : QStringLiteral("onboarding.continue"));
    m_continue->setEnabled(canContinue());
    m_continue->updateGeometry();
}

} // namespace vl::onboarding
