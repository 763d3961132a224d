#include "settings/sidebar/settings_sidebar_column.h"

#include "settings/sidebar/settings_account_row.h"
#include "settings/sidebar/settings_sidebar.h"
#include "settings/sidebar/settings_sidebar_model.h"

#include "core/capability_catalog.h"
#include "core/plugin_links.h"
#include "foundation/shell_preferences.h"
#include "platform/ui/system_symbol.h"
#include "settings/settings_app_model.h"
#include "settings/widgets/settings_palette.h"

#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vl::settings {

using core::Capability;
using core::CapabilityCatalog;
using core::SettingsSection;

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

} // namespace vl::settings
