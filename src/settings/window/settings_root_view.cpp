#include "settings/window/settings_root_view.h"
#include "settings/sidebar/settings_search_shortcut.h"

#include "core/capability_catalog.h"
#include "foundation/shell_preferences.h"
#include "platform/ui/system_symbol.h"
#include "settings/plugins/capability_toggle.h"
#include "settings/plugins/plugins_settings_view.h"
#include "settings/settings_app_model.h"
#include "settings/widgets/settings_label.h"
#include "settings/window/settings_page.h"
#include "settings/widgets/settings_palette.h"
#include "settings/widgets/settings_search_field.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QShortcut>
#include <QShowEvent>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

namespace vl::settings {

using core::CapabilityCatalog;
using core::SettingsSection;

namespace {

// One half of the Back/Forward control group: the chevron in the primary colour, tertiary while
// disabled, on a faint fill while pressed.
class NavigationButton : public QAbstractButton {
public:
    NavigationButton(const QString& symbol, const QString& label, QWidget* parent)
        : QAbstractButton(parent)
        , m_symbol(symbol)
    {
        setText(label);
        setAccessibleName(label);
        setFocusPolicy(Qt::NoFocus);
        setFixedSize(30, 26);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isDown()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(SettingsPalette::primary(palette(), 0.1));
            painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
        }
        const QColor color = isEnabled() ? SettingsPalette::primary(palette(), 0.75) : SettingsPalette::tertiary(palette());
        const QRectF glyph(QPointF(width() / 2.0 - 7, height() / 2.0 - 7), QSizeF(14, 14));
        platform::SystemSymbol::paint(painter, glyph, m_symbol, color);
    }

private:
    QString m_symbol;
};

// The capsule that holds the two navigation buttons.
class ControlGroup : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(SettingsPalette::controlFill(palette()));
        const QRectF capsule(rect());
        painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
        painter.setPen(SettingsPalette::divider(palette()));
        painter.drawLine(QPointF(width() / 2.0, 6), QPointF(width() / 2.0, height() - 6));
    }
};

// A plain fill in a colour worked out from the palette, with a divider line along one edge.
class FilledPane : public QWidget {
public:
    enum class Divider { bottom, right };

    FilledPane(std::function<QColor(const QPalette&)> fill, Divider divider, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_fill(std::move(fill))
        , m_divider(divider)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), m_fill(palette()));
        const QRect line = m_divider == Divider::bottom ? QRect(0, height() - 1, width(), 1)
                                                         : QRect(width() - 1, 0, 1, height());
        painter.fillRect(line, SettingsPalette::divider(palette()));
    }

private:
    std::function<QColor(const QPalette&)> m_fill;
    Divider m_divider;
};

// The onboarding sheet: window-modal, and deaf to Escape and the close button, so only the end
// of onboarding (or of the re-run) closes it.
class OnboardingSheet : public QDialog {
public:
    explicit OnboardingSheet(QWidget* parent)
        : QDialog(parent, Qt::Sheet | Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    {
        setObjectName(QStringLiteral("onboarding.sheet"));
        setWindowModality(Qt::WindowModal);
        // The desktop has no sheets: the dialog keeps to the middle of the settings window, which
        // the window manager places (and may size) only after the dialog first showed, so that it
        // does not sit over the window's sidebar.
        if (parent)
            parent->window()->installEventFilter(this);
    }

    void finish() { QDialog::done(QDialog::Accepted); }

    void reject() override {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parentWidget()->window() && isVisible() &&
            (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::Show))
            centreOverParent();
        return QDialog::eventFilter(watched, event);
    }

    void showEvent(QShowEvent* event) override
    {
        QDialog::showEvent(event);
        centreOverParent();
    }

    void centreOverParent()
    {
        const QWidget* under = parentWidget() ? parentWidget()->window() : nullptr;
        if (!under || !under->isVisible())
            return;
        // Before the window manager framed it, the dialog's frame is its own size.
        QSize size = frameGeometry().size();
        if (size.width() < width() || size.height() < height() || size.isEmpty())
            size = QSize(std::max(width(), sizeHint().width()), std::max(height(), sizeHint().height()));
        QRect placed(QPoint(), size);
        placed.moveCenter(under->frameGeometry().center());
        move(placed.topLeft());
    }

    // The onboarding cannot be dismissed on its own: closing it closes the settings window under
    // it, which shows it again when it opens. It never refuses to close, because quitting closes
    // every window first and one that refuses stops the quit.
    void closeEvent(QCloseEvent* event) override
    {
        // Not QDialog's own handling: it rejects, which this sheet refuses, and then stays open.
        event->accept();
        if (QWidget* under = parentWidget() ? parentWidget()->window() : nullptr; under && under->isVisible())
            QTimer::singleShot(0, under, &QWidget::close);
    }
};

} // namespace

SettingsRootView::SettingsRootView(SettingsRootModel& model, PageFactories pages, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_pages(std::move(pages))
{
    setMinimumSize(minimumWindowSize);
    setFont(systemFont(13));

    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName(QStringLiteral("settings.split"));
    split->setChildrenCollapsible(false);
    split->setHandleWidth(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(split);

    // The sidebar column: the search field over the list.
    auto* sidebarPane = new FilledPane(&SettingsSidebarColumn::backgroundColor, FilledPane::Divider::right);
    sidebarPane->setMinimumWidth(SettingsSidebarColumn::minimumColumnWidth);
    sidebarPane->setMaximumWidth(SettingsSidebarColumn::maximumColumnWidth);
    auto* sidebarLayout = new QVBoxLayout(sidebarPane);
    sidebarLayout->setContentsMargins(0, 12, 1, 0);
    sidebarLayout->setSpacing(6);
    m_search = new SettingsSearchField(QStringLiteral("Search"), QStringLiteral("settings.search"), sidebarPane);
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(10, 0, 10, 0);
    searchRow->addWidget(m_search);
    sidebarLayout->addLayout(searchRow);
    m_sidebar = new SettingsSidebarColumn(model, SidebarRowSize::medium, sidebarPane);
    sidebarLayout->addWidget(m_sidebar, 1);
    split->addWidget(sidebarPane);
    new SettingsSearchShortcut(this, m_search->lineEdit());

    // The detail pane: the toolbar over the page.
    m_detail = new QWidget;
    auto* detailLayout = new QVBoxLayout(m_detail);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    detailLayout->setSpacing(0);
    auto* toolbar = new FilledPane(&SettingsPalette::pageBackground, FilledPane::Divider::bottom);
    toolbar->setObjectName(QStringLiteral("settings.toolbar"));
    toolbar->setFixedHeight(52);
    auto* toolbarLayout = new QHBoxLayout(toolbar);
    toolbarLayout->setContentsMargins(14, 0, 16, 0);
    toolbarLayout->setSpacing(12);
    auto* group = new ControlGroup(toolbar);
    auto* groupLayout = new QHBoxLayout(group);
    groupLayout->setContentsMargins(2, 1, 2, 1);
    groupLayout->setSpacing(0);
    m_back = new NavigationButton(QStringLiteral("chevron.left"), QStringLiteral("Back"), group);
    m_back->setObjectName(QStringLiteral("settings.toolbar.back"));
    m_back->setToolTip(QStringLiteral("Return to the previous Settings screen"));
    m_forward = new NavigationButton(QStringLiteral("chevron.right"), QStringLiteral("Forward"), group);
    m_forward->setObjectName(QStringLiteral("settings.toolbar.forward"));
    m_forward->setToolTip(QStringLiteral("Go to the next Settings screen"));
    groupLayout->addWidget(m_back);
    groupLayout->addWidget(m_forward);
    toolbarLayout->addWidget(group, 0, Qt::AlignVCenter);
    m_title = new QLabel(toolbar);
    m_title->setObjectName(QStringLiteral("settings.toolbar.title"));
    m_title->setFont(systemFont(15, QFont::Bold));
    toolbarLayout->addWidget(m_title, 1, Qt::AlignVCenter);
    m_toggleSlot = new QWidget(toolbar);
    auto* toggleLayout = new QHBoxLayout(m_toggleSlot);
    toggleLayout->setContentsMargins(0, 0, 0, 0);
    toolbarLayout->addWidget(m_toggleSlot, 0, Qt::AlignVCenter);
    detailLayout->addWidget(toolbar);
    m_pageHolder = new QWidget(m_detail);
    auto* holderLayout = new QVBoxLayout(m_pageHolder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    detailLayout->addWidget(m_pageHolder, 1);
    split->addWidget(m_detail);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({SettingsSidebarColumn::idealColumnWidth, idealWindowSize.width() - SettingsSidebarColumn::idealColumnWidth});

    connect(m_back, &QAbstractButton::clicked, this, &SettingsRootView::goBack);
    connect(m_forward, &QAbstractButton::clicked, this, &SettingsRootView::goForward);
    // Shortcuts of their own rather than the buttons': a button's shortcut animates a click and
    // navigates only a moment later. An empty stack makes them do nothing, as the buttons.
    auto* backKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_BracketLeft), this);
    connect(backKey, &QShortcut::activated, this, &SettingsRootView::goBack);
    auto* forwardKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_BracketRight), this);
    connect(forwardKey, &QShortcut::activated, this, &SettingsRootView::goForward);
    connect(m_search, &SettingsSearchField::textChanged, this, [this](const QString& text) {
        m_query = text;
        m_sidebar->setQuery(text);
    });
    connect(m_sidebar, &SettingsSidebarColumn::sectionChosen, this, &SettingsRootView::select);
    connect(&m_model, &SettingsRootModel::settingsSectionRequested, this, [this] {
        // Before the window is on screen the coming appearance takes the request.
        if (m_didShowOpeningPage)
            takeRequestedSection();
    });
    m_updateInView = m_model.isUpdateInView();
    connect(&m_model, &SettingsSidebarModel::updateInViewChanged, this, &SettingsRootView::updateInViewChanged);
    connect(&m_model, &SettingsRootModel::isRunningSetupAgainChanged, this, &SettingsRootView::updateOnboardingSheet);
    connect(&m_model.shellPreferences(), &foundation::ShellPreferences::didCompleteOnboardingChanged, this,
            &SettingsRootView::updateOnboardingSheet);

    for (const SettingsSection& section :
         {SettingsSection::setup(), SettingsSection::permissions(), SettingsSection::changelog(), SettingsSection::account()}) {
        if (!m_pages.contains(section))
            m_pages.insert(section, &SettingsRootView::placeholderPage);
    }
    setNavigation(m_navigation);
}

void SettingsRootView::setOnboardingSheetFactory(std::function<QWidget*()> factory)
{
    m_onboardingFactory = std::move(factory);
    updateOnboardingSheet();
}

QWidget* SettingsRootView::placeholderPage(const SettingsSection& section)
{
    auto* page = new SettingsPage;
    page->setObjectName(QStringLiteral("settings.placeholder.") + section.launchToken);
    page->setNavigationTitle(section.title());
    auto* title = new SettingsLabel(section.title());
    title->setFont(systemFont(22, QFont::Bold));
    page->addContent(title);
    return page;
}

// ---- navigation ---------------------------------------------------------------------------------

void SettingsRootView::select(const SettingsSection& section)
{
    auto next = m_navigation;
    next.select(section);
    setNavigation(std::move(next));
}

void SettingsRootView::goBack()
{
    auto next = m_navigation;
    next.goBack();
    setNavigation(std::move(next));
}

void SettingsRootView::goForward()
{
    auto next = m_navigation;
    next.goForward();
    setNavigation(std::move(next));
}

void SettingsRootView::setNavigation(SettingsNavigationHistory navigation)
{
    const auto previousChoice = m_navigation.chosenPage;
    m_navigation = std::move(navigation);
    // Every new explicit choice is remembered; opening the window alone chooses nothing.
    if (m_navigation.chosenPage && m_navigation.chosenPage != previousChoice)
        m_model.shellPreferences().setLastSettingsPage(m_navigation.chosenPage);

    m_sidebar->setSelection(m_navigation.selection);
    m_back->setEnabled(m_navigation.canGoBack());
    m_forward->setEnabled(m_navigation.canGoForward());
    showPage(m_navigation.selection.resolved());
}

void SettingsRootView::showPage(const SettingsSection& section)
{
    if (m_page && m_pageToken == section.launchToken)
        return;
    // The old page may be the Plugins list whose row asked for this page: let its click finish.
    if (m_page) {
        m_page->hide();
        m_page->setParent(nullptr);
        m_page->deleteLater();
    }
    if (m_toggle) {
        m_toggle->hide();
        m_toggle->deleteLater();
    }

    m_pageToken = section.launchToken;
    m_page = makePage(section);
    m_page->setParent(m_pageHolder);
    m_pageHolder->layout()->addWidget(m_page);
    m_page->show();
    m_detail->setObjectName(QStringLiteral("settings.detail.") + section.launchToken);
    m_detail->setAccessibleName(section.title());
    m_title->setText(section.title());
    window()->setWindowTitle(section.title());

    if (const auto capability = section.capability(); capability && !CapabilityCatalog::descriptor(*capability).isAlwaysOn) {
        m_toggle = new CapabilityToggle(m_model.appModel(), *capability, m_toggleSlot);
        m_toggleSlot->layout()->addWidget(m_toggle);
    }
}

QWidget* SettingsRootView::makePage(const SettingsSection& section)
{
    if (const auto capability = section.capability()) {
        if (QWidget* page = m_model.makeCapabilitySettingsPage(*capability))
            return page;
    }
    if (section == SettingsSection::plugins())
        return new PluginsSettingsView(m_model.appModel(), [this](const SettingsSection& page) { select(page); });
    for (const SettingsSection& builtIn : {SettingsSection::setup(), SettingsSection::permissions(), SettingsSection::changelog()}) {
        if (section == builtIn)
            return m_pages.value(builtIn)(builtIn);
    }
    return m_pages.value(SettingsSection::account())(SettingsSection::account());
}

void SettingsRootView::chooseOpeningPage()
{
    if (!m_didShowOpeningPage) {
        m_didShowOpeningPage = true;
        if (const auto requested = m_model.openingSettingsSection()) {
            setNavigation(SettingsNavigationHistory(*requested, requested->resolved()));
        } else {
            auto& shell = m_model.shellPreferences();
            SettingsSection opening = SettingsSection::account();
            if (m_model.outstandingPermissionCount(shell.storedEnabledCapabilities()) >= 1) {
                opening = SettingsSection::permissions();
            } else if (const auto& last = shell.lastSettingsPage()) {
                // Permissions is shown unasked only while something is missing there.
                const SettingsSection resolved = last->resolved();
                opening = resolved == SettingsSection::permissions() ? SettingsSection::account() : resolved;
            }
            setNavigation(SettingsNavigationHistory(opening));
        }
    }
    takeRequestedSection();
}

void SettingsRootView::takeRequestedSection()
{
    if (const auto requested = m_model.takeRequestedSection())
        select(*requested);
}

void SettingsRootView::updateInViewChanged()
{
    const bool inView = m_model.isUpdateInView();
    const bool left = m_updateInView && !inView;
    m_updateInView = inView;
    if (left) {
        auto next = m_navigation;
        next.resolveUpdateAvailable();
        setNavigation(std::move(next));
    }
}

// ---- appearance ---------------------------------------------------------------------------------

void SettingsRootView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    chooseOpeningPage();
    updateOnboardingSheet();
}

void SettingsRootView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous())
        return;
    m_didShowOpeningPage = false;
    m_model.endSetupRerun();
}

void SettingsRootView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), SettingsPalette::pageBackground(palette()));
}

void SettingsRootView::updateOnboardingSheet()
{
    auto& shell = m_model.shellPreferences();
    const bool wanted = m_onboardingFactory && isVisible() &&
                        (!shell.didCompleteOnboarding() || m_model.isRunningSetupAgain());
    if (wanted && !m_sheet) {
        auto* sheet = new OnboardingSheet(window());
        auto* sheetLayout = new QVBoxLayout(sheet);
        sheetLayout->setContentsMargins(0, 0, 0, 0);
        sheetLayout->addWidget(m_onboardingFactory());
        m_sheet = sheet;
        sheet->open();
    } else if (wanted && !m_sheet->isVisible()) {
        m_sheet->open();
    } else if (!wanted && m_sheet) {
        auto* sheet = static_cast<OnboardingSheet*>(m_sheet.data());
        m_sheet = nullptr;
        sheet->finish();
        sheet->deleteLater();
        m_model.endSetupRerun();
    }
}

} // namespace vl::settings
