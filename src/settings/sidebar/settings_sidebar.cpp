#include "settings/sidebar/settings_sidebar.h"

#include "core/capability_catalog.h"
#include "core/plugin_links.h"
#include "foundation/shell_preferences.h"
#include "platform/ui/system_color.h"
#include "platform/ui/system_symbol.h"
#include "settings/plugins/plugins_settings_view.h"
#include "settings/settings_app_model.h"
#include "settings/widgets/settings_icon_tile.h"
#include "settings/widgets/settings_label.h"
#include "settings/widgets/settings_palette.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QShortcut>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

#include <pwd.h>
#include <unistd.h>

namespace vl::settings {

using core::Capability;
using core::CapabilityCatalog;
using core::SettingsSection;

// ---- rules --------------------------------------------------------------------------------------

std::vector<SettingsSidebar::Group> SettingsSidebar::groups(const QString& query)
{
    const QString trimmed = query.trimmed();
    // With a blank search the account page has its own row above the groups.
    std::vector<SettingsSection> builtIns;
    if (!trimmed.isEmpty())
        builtIns.push_back(SettingsSection::account());
    builtIns.insert(builtIns.end(),
                    {SettingsSection::setup(), SettingsSection::permissions(), SettingsSection::changelog()});
    std::vector<SettingsSection> plugins{SettingsSection::plugins()};
    const auto pages = PluginsSettingsView::pluginPages();
    plugins.insert(plugins.end(), pages.begin(), pages.end());

    const auto matches = [&trimmed](const SettingsSection& section) {
        if (trimmed.isEmpty())
            return true;
        QStringList terms{section.title(), section.sidebarTitle()};
        terms << searchKeywords(section);
        return std::any_of(terms.begin(), terms.end(),
                           [&trimmed](const QString& term) { return term.contains(trimmed, Qt::CaseInsensitive); });
    };
    const auto kept = [&matches](const std::vector<SettingsSection>& candidates) {
        std::vector<SettingsSection> result;
        std::copy_if(candidates.begin(), candidates.end(), std::back_inserter(result), matches);
        return result;
    };

    std::vector<Group> result;
    if (auto sections = kept(builtIns); !sections.empty())
        result.push_back(Group{std::nullopt, std::move(sections)});
    if (auto sections = kept(plugins); !sections.empty())
        result.push_back(Group{pluginsGroupTitle(), std::move(sections)});
    return result;
}

QStringList SettingsSidebar::searchKeywords(const SettingsSection& section)
{
    if (section == SettingsSection::account()) {
        // The page has no app switcher here, so neither its words nor the Mac's sync service lead to it.
        return {QStringLiteral("Sync"), QStringLiteral("Crash reports"), QStringLiteral("Files")};
    }
    if (section == SettingsSection::setup()) {
        return {QStringLiteral("Onboarding"), QStringLiteral("Getting Started"), QStringLiteral("Welcome"),
                QStringLiteral("First launch")};
    }
    if (const auto capability = section.capability())
        return CapabilityCatalog::descriptor(*capability).searchKeywords.value_or(QStringList());
    return {};
}

int SettingsSidebar::attentionCount(const SettingsSection& section, const SettingsSidebarModel& model)
{
    if (section == SettingsSection::permissions())
        return model.outstandingPermissionCount(model.shellPreferences().storedEnabledCapabilities());
    if (section == SettingsSection::updateAvailable())
        return model.isUpdateInView() ? 1 : 0;
    if (const auto capability = section.capability())
        return model.settingsBadgeCount(*capability);
    return 0;
}

QString SettingsSidebar::attentionDescription(int count, const SettingsSection& section)
{
    if (section == SettingsSection::permissions())
        return QString::number(count) + QStringLiteral(" permission items need attention");
    if (section == SettingsSection::updateAvailable())
        return count == 1 ? QStringLiteral("1 update") : QString::number(count) + QStringLiteral(" updates");
    return QStringLiteral("Needs attention");
}

QString SettingsSidebar::userName()
{
    static const QString name = [] {
        QString full;
        QString login = qEnvironmentVariable("USER");
        if (const passwd* entry = ::getpwuid(::getuid())) {
            // The GECOS field: the full name, then office and telephone fields after commas.
            if (entry->pw_gecos)
                full = QString::fromLocal8Bit(entry->pw_gecos).section(u',', 0, 0).trimmed();
            if (entry->pw_name)
                login = QString::fromLocal8Bit(entry->pw_name);
        }
        return full.isEmpty() ? login : full;
    }();
    return name;
}

QString SettingsSidebar::initials(const QString& name)
{
    const QStringList words = name.split(u' ', Qt::SkipEmptyParts);
    QString result;
    for (qsizetype i = 0; i < std::min<qsizetype>(2, words.size()); ++i)
        result += words.at(i).left(1).toUpper();
    return result;
}

QString SettingsSidebar::webDomain()
{
    return QUrl(QString::fromLatin1(core::PluginLinks::siteRoot)).host();
}

size_t qHash(const SettingsSidebar::Group& group, size_t seed)
{
    seed = qHashMulti(seed, group.title.has_value(), group.title.value_or(QString()), group.sections.size());
    for (const auto& section : group.sections)
        seed = qHashMulti(seed, section.launchToken);
    return seed;
}

// ---- rows ---------------------------------------------------------------------------------------

namespace {

constexpr int rowRadius = 6;

int rowHeight(SidebarRowSize size)
{
    switch (size) {
    case SidebarRowSize::small: return 24;
    case SidebarRowSize::large: return 34;
    case SidebarRowSize::medium: break;
    }
    return 28;
}

// The fill behind the selected entry.
void paintSelection(QWidget& row, QPainter& painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(SettingsPalette::accent(row.palette()));
    painter.drawRoundedRect(QRectF(row.rect()), rowRadius, rowRadius);
}

// The attention badge with increased prominence: white digits on a red capsule.
class AttentionBadge : public QWidget {
public:
    AttentionBadge(int count, QWidget* parent)
        : QWidget(parent)
        , m_text(QString::number(count))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFont(systemFont(11, QFont::DemiBold));
        setFixedSize(sizeHint());
    }

    QSize sizeHint() const override
    {
        const int textWidth = QFontMetrics(font()).horizontalAdvance(m_text);
        return QSize(std::max(18, textWidth + 12), 18);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(platform::systemColor(platform::SystemColor::red, palette()));
        const QRectF capsule(rect());
        painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
        painter.setPen(Qt::white);
        painter.drawText(capsule, Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
};

// A sidebar entry for assistive technologies: a button whose value tells a plugin is off.
class SidebarRowAccessible : public QAccessibleWidget {
public:
    explicit SidebarRowAccessible(SettingsSidebarRow* row)
        : QAccessibleWidget(row, QAccessible::Button)
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value)
            return row()->accessibilityValue();
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.selectable = true;
        state.selected = row()->isSelected();
        return state;
    }

    QStringList actionNames() const override { return QStringList(pressAction()) + QAccessibleWidget::actionNames(); }

    void doAction(const QString& name) override
    {
        if (name == pressAction())
            row()->click();
        else
            QAccessibleWidget::doAction(name);
    }

private:
    SettingsSidebarRow* row() const { return static_cast<SettingsSidebarRow*>(widget()); }
};

QAccessibleInterface* sidebarRowAccessibleFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String(SettingsSidebarRow::staticMetaObject.className())) {
        if (auto* row = qobject_cast<SettingsSidebarRow*>(object))
            return new SidebarRowAccessible(row);
    }
    return nullptr;
}

SettingsLabel::ColorRule titleColor(const bool& selected, bool isOff)
{
    return [&selected, isOff](const QPalette& palette) -> QColor {
        if (selected)
            return Qt::white;
        return isOff ? SettingsPalette::secondary(palette) : SettingsPalette::primary(palette);
    };
}

} // namespace

SettingsSidebarRow::SettingsSidebarRow(const SettingsSection& section, int attentionCount, bool isOff,
                                       SidebarRowSize rowSize, QWidget* parent)
    : QAbstractButton(parent)
    , m_section(section)
    , m_attentionCount(attentionCount)
    , m_isOff(isOff)
{
    static const bool installed = [] {
        QAccessible::installFactory(&sidebarRowAccessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);

    setObjectName(QStringLiteral("settings.sidebar.") + section.launchToken);
    setFocusPolicy(Qt::NoFocus);
    setFixedHeight(rowHeight(rowSize));
    setFont(systemFont(13));

    SettingsLabel::ColorRule tint;
    if (const auto capability = section.capability()) {
        const auto pluginTint = CapabilityCatalog::descriptor(*capability).tint;
        tint = [pluginTint](const QPalette& palette) { return SettingsPalette::tintColor(pluginTint, palette); };
    } else {
        tint = [](const QPalette& palette) { return SettingsPalette::system(platform::SystemColor::gray, palette); };
    }

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 0, 8, 0);
    layout->setSpacing(8);
    m_tile = new SettingsIconTile(section.systemImage(), tint, iconSize(rowSize), this);
    m_tile->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_tile->setOpacity(isOff ? offOpacity : 1.0);
    layout->addWidget(m_tile, 0, Qt::AlignVCenter);
    m_title = new SettingsLabel(section.sidebarTitle(), this);
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_title->setColorRule(titleColor(m_selected, m_isOff));
    layout->addWidget(m_title, 1, Qt::AlignVCenter);
    if (attentionCount > 0) {
        m_badge = new AttentionBadge(attentionCount, this);
        layout->addWidget(m_badge, 0, Qt::AlignVCenter);
    }

    const QString label = attentionCount < 1 ? section.sidebarTitle()
                                             : section.sidebarTitle() + QStringLiteral(", ") +
                                                   SettingsSidebar::attentionDescription(attentionCount, section);
    setAccessibleName(label);
}

int SettingsSidebarRow::iconSize(SidebarRowSize rowSize)
{
    switch (rowSize) {
    case SidebarRowSize::small: return 18;
    case SidebarRowSize::large: return 24;
    case SidebarRowSize::medium: break;
    }
    return 20;
}

QString SettingsSidebarRow::accessibilityValue() const
{
    return m_isOff ? QStringLiteral("Off") : QString();
}

void SettingsSidebarRow::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    m_title->setColorRule(titleColor(m_selected, m_isOff));
    update();
}

QSize SettingsSidebarRow::sizeHint() const
{
    return QSize(layout()->sizeHint().width(), height());
}

void SettingsSidebarRow::paintEvent(QPaintEvent*)
{
    if (!m_selected)
        return;
    QPainter painter(this);
    paintSelection(*this, painter);
}

// ---- account row --------------------------------------------------------------------------------

namespace {

// The user's initials in white on a grey gradient circle.
class SettingsAvatar : public QWidget {
public:
    SettingsAvatar(const QString& name, int size, QWidget* parent)
        : QWidget(parent)
        , m_initials(SettingsSidebar::initials(name))
    {
        setFixedSize(size, size);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF circle(rect());
        QLinearGradient gradient(circle.topLeft(), circle.bottomLeft());
        gradient.setColorAt(0, QColor::fromRgbF(0.66f, 0.67f, 0.70f));
        gradient.setColorAt(1, QColor::fromRgbF(0.49f, 0.50f, 0.53f));
        painter.setPen(Qt::NoPen);
        painter.setBrush(gradient);
        painter.drawEllipse(circle);
        painter.setPen(Qt::white);
        painter.setFont(systemFont(width() * 0.38, QFont::DemiBold));
        painter.drawText(circle, Qt::AlignCenter, m_initials);
    }

private:
    QString m_initials;
};

} // namespace

SettingsAccountRow::SettingsAccountRow(SidebarRowSize rowSize, QWidget* parent)
    : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("settings.sidebar.account"));
    setFocusPolicy(Qt::NoFocus);
    setFont(systemFont(13));
    const QString name = SettingsSidebar::userName();

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 4, 8, 4);
    row->setSpacing(8);
    row->addWidget(new SettingsAvatar(name, avatarSize(rowSize), this), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    m_name = new SettingsLabel(name, this);
    m_name->setFont(systemFont(13, QFont::Medium));
    m_name->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_caption = new SettingsLabel(QStringLiteral("Account"), this);
    m_caption->setFont(systemFont(10));
    m_caption->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(m_name);
    texts->addWidget(m_caption);
    row->addLayout(texts, 1);
    setSelected(false);
    setAccessibleName(name + QStringLiteral(", Account"));
}

int SettingsAccountRow::avatarSize(SidebarRowSize rowSize)
{
    switch (rowSize) {
    case SidebarRowSize::small: return 26;
    case SidebarRowSize::large: return 34;
    case SidebarRowSize::medium: break;
    }
    return 30;
}

QString SettingsAccountRow::userName() const
{
    return m_name->text();
}

void SettingsAccountRow::setSelected(bool selected)
{
    m_selected = selected;
    m_name->setColorRule([selected](const QPalette& palette) -> QColor {
        return selected ? QColor(Qt::white) : SettingsPalette::primary(palette);
    });
    m_caption->setColorRule([selected](const QPalette& palette) -> QColor {
        return selected ? QColor(255, 255, 255, 200) : SettingsPalette::secondary(palette);
    });
    update();
}

QSize SettingsAccountRow::sizeHint() const
{
    return layout()->sizeHint();
}

void SettingsAccountRow::paintEvent(QPaintEvent*)
{
    if (!m_selected)
        return;
    QPainter painter(this);
    paintSelection(*this, painter);
}

// ---- the column ---------------------------------------------------------------------------------

namespace {

// The header of the Plugins section: its title and a disclosure chevron; a click folds or opens it.
class GroupHeader : public QAbstractButton {
public:
    GroupHeader(const QString& title, bool expanded, QWidget* parent)
        : QAbstractButton(parent)
        , m_expanded(expanded)
    {
        setText(title);
        setObjectName(QStringLiteral("settings.sidebar.pluginsGroup"));
        setAccessibleName(title);
        setFocusPolicy(Qt::NoFocus);
        setFont(systemFont(11, QFont::DemiBold));
        setFixedHeight(26);
    }

    QSize sizeHint() const override { return QSize(120, 26); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor color = SettingsPalette::secondary(palette());
        painter.setPen(color);
        const QRect textArea = rect().adjusted(8, 0, -26, 0);
        painter.drawText(textArea, Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine, text());
        const QRectF chevron(width() - 22, height() - 15, 10, 10);
        platform::SystemSymbol::paint(painter, chevron,
                                      m_expanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"),
                                      color);
    }

private:
    bool m_expanded;
};

} // namespace

SettingsSidebarColumn::SettingsSidebarColumn(SettingsSidebarModel& model, SidebarRowSize rowSize, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_rowSize(rowSize)
    , m_selection(SettingsSection::account())
{
    setObjectName(QStringLiteral("settings.sidebar"));
    setMinimumWidth(minimumColumnWidth);
    setMaximumWidth(maximumColumnWidth);
    setFont(systemFont(13));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("settings.sidebar.list"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    layout->addWidget(scroll);

    m_noResults = new QLabel(this);
    m_noResults->setObjectName(QStringLiteral("settings.sidebar.noResults"));
    m_noResults->setAlignment(Qt::AlignCenter);
    m_noResults->setWordWrap(true);
    m_noResults->setTextFormat(Qt::RichText);
    m_noResults->hide();

    auto& shell = m_model.shellPreferences();
    connect(&shell, &foundation::ShellPreferences::storedEnabledCapabilitiesChanged, this,
            &SettingsSidebarColumn::rebuild);
    connect(&shell, &foundation::ShellPreferences::foldsSettingsSidebarPluginsChanged, this,
            &SettingsSidebarColumn::rebuild);
    connect(&m_model, &SettingsSidebarModel::attentionChanged, this, &SettingsSidebarColumn::rebuild);
    connect(&m_model, &SettingsSidebarModel::updateInViewChanged, this, &SettingsSidebarColumn::rebuild);
    connect(&m_model.appModel(), &SettingsAppModel::changed, this, &SettingsSidebarColumn::rebuild);
    rebuild();
}

void SettingsSidebarColumn::setQuery(const QString& query)
{
    if (m_query == query)
        return;
    m_query = query;
    rebuild();
}

void SettingsSidebarColumn::setSelection(const SettingsSection& selection)
{
    m_selection = selection;
    applySelection();
}

bool SettingsSidebarColumn::isPluginsGroupExpanded() const
{
    return !m_model.shellPreferences().foldsSettingsSidebarPlugins() || !trimmedQuery().isEmpty();
}

void SettingsSidebarColumn::setPluginsGroupExpanded(bool expanded)
{
    // While searching the section stays open and the stored choice stays as the user left it.
    if (!trimmedQuery().isEmpty())
        return;
    m_model.shellPreferences().setFoldsSettingsSidebarPlugins(!expanded);
}

QAbstractButton* SettingsSidebarColumn::entry(const SettingsSection& section) const
{
    for (const auto& [shown, button] : m_entries) {
        if (shown == section)
            return button.data();
    }
    return nullptr;
}

QWidget* SettingsSidebarColumn::noResultsView() const
{
    return m_noResults;
}

QMenu* SettingsSidebarColumn::contextMenu(const SettingsSection& section, QWidget* parent)
{
    const auto capability = section.capability();
    if (!capability)
        return nullptr;
    const auto descriptor = CapabilityCatalog::descriptor(*capability);
    auto* menu = new QMenu(parent);
    const Capability plugin = *capability;
    if (!descriptor.isAlwaysOn) {
        auto& shell = m_model.shellPreferences();
        const bool isOn = shell.storedEnabledCapabilities().count(plugin) > 0;
        const QString title = CapabilityCatalog::title(plugin);
        QAction* toggle = menu->addAction(isOn ? QStringLiteral("Turn Off ") + title : QStringLiteral("Turn On ") + title);
        // A plugin that needs a newer system cannot be turned on here.
        if (!isOn && CapabilityCatalog::requirementText(plugin, shell.compatibility().macOSMajorVersion))
            toggle->setEnabled(false);
        SettingsAppModel* appModel = &m_model.appModel();
        connect(toggle, &QAction::triggered, menu, [appModel, plugin, isOn] { appModel->setCapability(plugin, !isOn); });
        menu->addSeparator();
    }
    QAction* open = menu->addAction(QStringLiteral("Open on ") + SettingsSidebar::webDomain());
    SettingsAppModel* appModel = &m_model.appModel();
    connect(open, &QAction::triggered, menu, [appModel, plugin] { appModel->openURL(core::PluginLinks::page(plugin)); });
    return menu;
}

void SettingsSidebarColumn::addEntry(QWidget* entry, const SettingsSection& section)
{
    m_listLayout->addWidget(entry);
    auto* button = static_cast<QAbstractButton*>(entry);
    m_entries.emplace_back(section, QPointer<QAbstractButton>(button));
    connect(button, &QAbstractButton::clicked, this, [this, section] { Q_EMIT sectionChosen(section); });
}

void SettingsSidebarColumn::rebuild()
{
    auto* scroll = findChild<QScrollArea*>(QStringLiteral("settings.sidebar.list"));
    // The old list may hold the entry whose click or menu led here: let it finish first.
    if (QWidget* old = scroll->takeWidget())
        old->deleteLater();
    m_entries.clear();

    m_list = new QWidget;
    m_list->setAutoFillBackground(false);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(10, 6, 10, 10);
    m_listLayout->setSpacing(2);

    auto& shell = m_model.shellPreferences();
    const bool searching = !trimmedQuery().isEmpty();
    if (!searching) {
        addEntry(new SettingsAccountRow(m_rowSize, m_list), SettingsSection::account());
        if (m_model.isUpdateInView()) {
            const auto& update = SettingsSection::updateAvailable();
            addEntry(new SettingsSidebarRow(update, SettingsSidebar::attentionCount(update, m_model), false, m_rowSize,
                                            m_list),
                     update);
        }
    }

    const auto groups = SettingsSidebar::groups(m_query);
    for (const auto& group : groups) {
        if (group.title) {
            m_listLayout->addSpacing(8);
            const bool expanded = isPluginsGroupExpanded();
            auto* header = new GroupHeader(*group.title, expanded, m_list);
            connect(header, &QAbstractButton::clicked, this, [this] { setPluginsGroupExpanded(!isPluginsGroupExpanded()); });
            m_listLayout->addWidget(header);
            if (!expanded)
                continue;
        } else if (!searching) {
            m_listLayout->addSpacing(6);
        }
        for (const auto& section : group.sections) {
            const auto capability = section.capability();
            const bool isOff = capability && shell.storedEnabledCapabilities().count(*capability) == 0;
            auto* row = new SettingsSidebarRow(section, SettingsSidebar::attentionCount(section, m_model), isOff,
                                               m_rowSize, m_list);
            if (capability) {
                row->setContextMenuPolicy(Qt::CustomContextMenu);
                connect(row, &QWidget::customContextMenuRequested, this, [this, row, section](const QPoint& at) {
                    if (QMenu* menu = contextMenu(section, this)) {
                        menu->setAttribute(Qt::WA_DeleteOnClose);
                        menu->popup(row->mapToGlobal(at));
                    }
                });
            }
            addEntry(row, section);
        }
    }
    m_listLayout->addStretch(1);
    scroll->setWidget(m_list);
    // The scroll area makes its widget fill its background; the column's grey shows through here.
    m_list->setAutoFillBackground(false);

    const bool noResults = searching && groups.empty();
    if (noResults) {
        const QString name = QStringLiteral("No Results for “") + trimmedQuery() + QStringLiteral("”");
        const QString secondary = SettingsPalette::secondary(palette()).name(QColor::HexArgb);
        m_noResults->setText(QStringLiteral("<div style='font-size:15pt; font-weight:600'>%1</div>"
                                            "<div style='color:%2'>Check the spelling or try a new search.</div>")
                                 .arg(name.toHtmlEscaped(), secondary));
        m_noResults->setAccessibleName(name);
    }
    m_noResults->setVisible(noResults);
    m_noResults->raise();
    resizeEvent(nullptr);
    applySelection();
}

void SettingsSidebarColumn::applySelection()
{
    for (const auto& [section, button] : m_entries) {
        if (!button)
            continue;
        const bool selected = section == m_selection;
        if (auto* row = qobject_cast<SettingsSidebarRow*>(button.data()))
            row->setSelected(selected);
        else if (auto* account = qobject_cast<SettingsAccountRow*>(button.data()))
            account->setSelected(selected);
    }
}

QColor SettingsSidebarColumn::backgroundColor(const QPalette& palette)
{
    const double grey = SettingsPalette::appearanceValue(platform::isDarkAppearance(palette), 0.135, 0.925);
    return QColor::fromRgbF(float(grey), float(grey), float(grey));
}

void SettingsSidebarColumn::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), backgroundColor(palette()));
}

void SettingsSidebarColumn::resizeEvent(QResizeEvent* event)
{
    if (event)
        QWidget::resizeEvent(event);
    m_noResults->setGeometry(rect().adjusted(16, 0, -16, 0));
}

// ---- Ctrl+F -------------------------------------------------------------------------------------

SettingsSearchShortcut::SettingsSearchShortcut(QWidget* host, QWidget* searchField)
    : QObject(host)
    , m_shortcut(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), host))
{
    m_shortcut->setContext(Qt::WindowShortcut);
    QPointer<QWidget> field(searchField);
    connect(m_shortcut, &QShortcut::activated, this, [field] {
        if (field)
            field->setFocus(Qt::ShortcutFocusReason);
    });
}

} // namespace vl::settings
