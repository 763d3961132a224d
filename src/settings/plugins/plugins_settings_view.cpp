#include "settings/plugins/plugins_settings_view.h"

#include "core/capability_catalog.h"
#include "core/capability_shortcut_declarations.h"
#include "core/plugin_links.h"
#include "core/shortcut_display.h"
#include "platform/ui/system_symbol.h"
#include "settings/plugins/capability_toggle.h"
#include "settings/settings_app_model.h"
#include "settings/widgets/settings_button.h"
#include "settings/widgets/settings_group.h"
#include "settings/widgets/settings_icon_tile.h"
#include "settings/widgets/settings_label.h"
#include "settings/widgets/settings_note.h"
#include "settings/widgets/settings_palette.h"
#include "settings/widgets/settings_row_label.h"
#include "settings/widgets/settings_search_field.h"
#include "settings/widgets/settings_switch.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QUrl>

#include <algorithm>

namespace vl::settings {

using core::CapabilityCatalog;
using core::SettingsSection;

namespace {

QString webDomain()
{
    return QUrl(QString::fromLatin1(core::PluginLinks::siteRoot)).host();
}

// A symbol drawn in a colour worked out from the palette at paint time.
class SymbolView : public QWidget {
public:
    SymbolView(const QString& symbol, int size, SettingsLabel::ColorRule color, QWidget* parent)
        : QWidget(parent)
        , m_symbol(symbol)
        , m_color(std::move(color))
    {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        platform::SystemSymbol::paint(painter, QRectF(rect()), m_symbol, m_color(palette()));
    }

private:
    QString m_symbol;
    SettingsLabel::ColorRule m_color;
};

// The row's plain button: draws nothing of its own; its whole rectangle takes the click.
class RowButton : public QAbstractButton {
public:
    using QAbstractButton::QAbstractButton;

protected:
    void paintEvent(QPaintEvent*) override {}
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(); }
    QSize minimumSizeHint() const override { return layout() ? layout()->minimumSize() : QSize(); }
};

SettingsLabel* secondaryLabel(QWidget* parent)
{
    auto* label = new SettingsLabel(QString(), parent);
    label->setColorRule(&SettingsPalette::secondary);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// The order the file manager shows names in: runs of digits by their value, everything else by
// the current locale with case ignored. Done here rather than by QCollator, whose numeric mode
// needs ICU and is silently ignored without it.
int finderOrder(const QString& a, const QString& b)
{
    auto chunks = [](const QString& text) {
        QStringList list;
        for (qsizetype i = 0; i < text.size();) {
            const bool digits = text.at(i).isDigit();
            qsizetype end = i;
            while (end < text.size() && text.at(end).isDigit() == digits)
                ++end;
            list << text.mid(i, end - i);
            i = end;
        }
        return list;
    };
    const QStringList left = chunks(a);
    const QStringList right = chunks(b);
    for (qsizetype i = 0; i < std::min(left.size(), right.size()); ++i) {
        const QString& x = left.at(i);
        const QString& y = right.at(i);
        if (x.at(0).isDigit() && y.at(0).isDigit()) {
            // By value: without leading zeros, a longer run is larger.
            QString u = x, v = y;
            while (u.size() > 1 && u.startsWith(u'0'))
                u.remove(0, 1);
            while (v.size() > 1 && v.startsWith(u'0'))
                v.remove(0, 1);
            if (u.size() != v.size())
                return u.size() < v.size() ? -1 : 1;
            if (const int c = QString::compare(u, v); c != 0)
                return c;
            continue;
        }
        if (const int c = QString::localeAwareCompare(x.toCaseFolded(), y.toCaseFolded()); c != 0)
            return c;
    }
    if (left.size() != right.size())
        return left.size() < right.size() ? -1 : 1;
    return 0;
}

} // namespace

// ---- the page -----------------------------------------------------------------------------------

PluginsSettingsView::PluginsSettingsView(SettingsAppModel& model, Open open, QWidget* parent)
    : SettingsPage(parent)
    , m_model(model)
    , m_open(std::move(open))
{
    setNavigationTitle(QStringLiteral("Plugins"));

    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_search = new SettingsSearchField(QStringLiteral("Search plugins…"), QStringLiteral("plugins.search"), header);
    row->addWidget(m_search, 1, Qt::AlignVCenter);
    auto* browse = new SettingsButton(browseTitle(), false, header);
    browse->setSystemImage(QStringLiteral("arrow.up.right"));
    browse->setObjectName(QStringLiteral("plugins.browseWebsite"));
    browse->setToolTip(QStringLiteral("Opens ") + webDomain() + QStringLiteral("/plugins") + QStringLiteral(" in your browser"));
    connect(browse, &QAbstractButton::clicked, this, [this] { m_model.openURL(core::PluginLinks::pluginsPage()); });
    row->addWidget(browse, 0, Qt::AlignVCenter);
    addContent(header);

    connect(m_search, &SettingsSearchField::textChanged, this, &PluginsSettingsView::setQuery);
    rebuildList();
}

QString PluginsSettingsView::browseTitle()
{
    return QStringLiteral("Browse on ") + webDomain();
}

std::vector<SettingsSection> PluginsSettingsView::pluginPages()
{
    std::vector<SettingsSection> pages;
    for (const auto& descriptor : CapabilityCatalog::all()) {
        if (descriptor.settingsPage)
            pages.push_back(descriptor.settingsPage->section);
    }
    std::stable_sort(pages.begin(), pages.end(), [](const SettingsSection& a, const SettingsSection& b) {
        const bool aFirst = a.launchToken == u"search";
        const bool bFirst = b.launchToken == u"search";
        if (aFirst != bFirst)
            return aFirst;
        return finderOrder(a.title(), b.title()) < 0;
    });
    return pages;
}

std::vector<SettingsSection> PluginsSettingsView::matchingPages(const QString& query)
{
    const QString trimmed = query.trimmed();
    std::vector<SettingsSection> pages = pluginPages();
    if (trimmed.isEmpty())
        return pages;
    std::vector<SettingsSection> matches;
    for (const auto& page : pages) {
        const auto capability = page.capability();
        if (!capability)
            continue;
        const auto descriptor = CapabilityCatalog::descriptor(*capability);
        QStringList terms{descriptor.title};
        terms << descriptor.searchKeywords.value_or(QStringList());
        const bool found = std::any_of(terms.begin(), terms.end(), [&](const QString& term) {
            return term.contains(trimmed, Qt::CaseInsensitive);
        });
        if (found)
            matches.push_back(page);
    }
    return matches;
}

void PluginsSettingsView::setQuery(const QString& query)
{
    if (m_query == query)
        return;
    m_query = query;
    if (m_search->text() != query)
        m_search->setText(query);
    rebuildList();
}

void PluginsSettingsView::rebuildList()
{
    // Only the search text rebuilds the list, never a click inside it, so it can go at once.
    delete m_list;
    const auto pages = matchingPages(m_query);
    if (pages.empty()) {
        m_list = new SettingsNote(QStringLiteral("No plugins match."));
        m_list->setObjectName(QStringLiteral("plugins.noMatches"));
    } else {
        auto* group = new SettingsGroup;
        for (const auto& page : pages) {
            group->addRow(new PluginsListRow(m_model, page, [this, page] {
                if (m_open)
                    m_open(page);
            }));
        }
        m_list = group;
    }
    addContent(m_list);
}

// ---- a row --------------------------------------------------------------------------------------

QString PluginsListRow::tabKeyText(const SettingsAppModel& model, const core::CapabilityDescriptor& descriptor)
{
    return tabKeyText(model.visibleQuickSearchTabs(), descriptor);
}

QString PluginsListRow::tabKeyText(const std::vector<core::QuickSearchTab>& visibleTabs,
                                   const core::CapabilityDescriptor& descriptor)
{
    if (!descriptor.paletteTab)
        return QString();
    return descriptor.paletteTab->tab.shortcutLabel(visibleTabs).value_or(QStringLiteral("—"));
}

QString PluginsListRow::shortcutText(const SettingsAppModel& model, const core::CapabilityDescriptor& descriptor)
{
    QStringList names;
    for (core::CapabilityShortcut shortcut : descriptor.shortcutIDs()) {
        if (!core::hasNoDetail(shortcut))
            continue;
        if (const auto binding = model.capabilityShortcut(shortcut))
            names << core::ShortcutDisplay::text(*binding);
    }
    if (names.isEmpty())
        return QString();
    if (names.size() == 1)
        return names.first();
    return names.first() + QStringLiteral(" +") + QString::number(names.size() - 1);
}

PluginsListRow::PluginsListRow(SettingsAppModel& model, const SettingsSection& page, std::function<void()> open,
                               QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_page(page)
{
    const auto capability = page.capability();
    if (!capability) {
        setVisible(false);
        return;
    }
    const auto descriptor = CapabilityCatalog::descriptor(*capability);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);

    m_button = new RowButton(this);
    m_button->setObjectName(QStringLiteral("plugins.row.") + page.launchToken);
    m_button->setAccessibleDescription(QStringLiteral("Opens its settings"));
    m_button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    connect(m_button, &QAbstractButton::clicked, this, [open = std::move(open)] {
        if (open)
            open();
    });
    auto* content = new QHBoxLayout(m_button);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(11);

    const auto tint = descriptor.tint;
    auto* tile = new SettingsIconTile(
        descriptor.systemImage, [tint](const QPalette& palette) { return SettingsPalette::tintColor(tint, palette); }, 26,
        m_button);
    content->addWidget(tile, 0, Qt::AlignVCenter);

    auto* label = new SettingsRowLabel(descriptor.title,
                                       descriptor.settingsPage ? descriptor.settingsPage->summary : QString(), m_button);
    label->setSingleLine(true);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    content->addWidget(label, 1, Qt::AlignVCenter);
    content->addSpacing(8 - content->spacing() < 0 ? 0 : 8 - content->spacing());

    m_requirement = secondaryLabel(m_button);
    m_requirement->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    content->addWidget(m_requirement, 0, Qt::AlignVCenter);

    m_attention = new SymbolView(QStringLiteral("exclamationmark.circle.fill"), 16,
                                 [](const QPalette& palette) {
                                     return SettingsPalette::system(platform::SystemColor::red, palette);
                                 },
                                 m_button);
    m_attention->setAccessibleName(QStringLiteral("Needs attention"));
    m_attention->setAttribute(Qt::WA_TransparentForMouseEvents);
    content->addWidget(m_attention, 0, Qt::AlignVCenter);

    m_tabKey = secondaryLabel(m_button);
    // Wide enough for the Linux key names: "Ctrl+9" and "Super+Shift+2 +3" are longer than glyphs.
    m_tabKey->setFixedWidth(tabKeyWidth);
    m_tabKey->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    content->addWidget(m_tabKey, 0, Qt::AlignVCenter);

    m_shortcuts = secondaryLabel(m_button);
    m_shortcuts->setFixedWidth(shortcutsWidth);
    m_shortcuts->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_shortcuts->setToolTip(QStringLiteral("Its shortcuts"));
    content->addWidget(m_shortcuts, 0, Qt::AlignVCenter);

    auto* chevron = new SymbolView(QStringLiteral("chevron.right"), 11, &SettingsPalette::tertiary, m_button);
    chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    content->addWidget(chevron, 0, Qt::AlignVCenter);

    row->addWidget(m_button, 1);

    if (descriptor.isAlwaysOn) {
        // Keeps the switch's place so the columns of every row line up.
        auto* placeholder = new SettingsSwitch(this);
        placeholder->setChecked(true);
        QSizePolicy keep = placeholder->sizePolicy();
        keep.setRetainSizeWhenHidden(true);
        placeholder->setSizePolicy(keep);
        placeholder->setVisible(false);
        m_toggle = placeholder;
    } else {
        m_toggle = new CapabilityToggle(model, *capability, this);
    }
    row->addWidget(m_toggle, 0, Qt::AlignVCenter);

    connect(&model, &SettingsAppModel::changed, this, &PluginsListRow::refresh);
    refresh();
}

void PluginsListRow::refresh()
{
    const auto capability = m_page.capability();
    if (!capability)
        return;
    const auto descriptor = CapabilityCatalog::descriptor(*capability);

    const auto requirement = CapabilityCatalog::requirementText(*capability, m_model.compatibility().macOSMajorVersion);
    m_requirement->setText(requirement.value_or(QString()));
    m_requirement->setVisible(requirement.has_value());

    const bool needsAttention = m_model.attentionCount(m_page) >= 1;
    m_attention->setVisible(needsAttention);

    const QString tabKey = tabKeyText(m_model, descriptor);
    m_tabKey->setText(tabKey);
    const bool notInBar = tabKey == u"—";
    m_tabKey->setToolTip(notInBar ? QStringLiteral("Not in Quick Search's tab bar") : QStringLiteral("Its tab key in Quick Search"));
    m_tabKey->setAccessibleName(notInBar         ? QStringLiteral("Not in the tab bar")
                                : tabKey.isEmpty() ? QString()
                                                   : QStringLiteral("Tab key ") + tabKey);

    const QString shortcuts = shortcutText(m_model, descriptor);
    m_shortcuts->setText(QFontMetrics(m_shortcuts->font()).elidedText(shortcuts, Qt::ElideRight, shortcutsWidth));
    m_shortcuts->setAccessibleName(shortcuts.isEmpty() ? QString() : QStringLiteral("Shortcut ") + shortcuts);

    // The button is one element for assistive technologies: its label combines the children's.
    QStringList parts{descriptor.title};
    if (descriptor.settingsPage && !descriptor.settingsPage->summary.isEmpty())
        parts << descriptor.settingsPage->summary;
    if (requirement)
        parts << *requirement;
    if (needsAttention)
        parts << m_attention->accessibleName();
    for (const QString& part : {m_tabKey->accessibleName(), m_shortcuts->accessibleName()}) {
        if (!part.isEmpty())
            parts << part;
    }
    m_button->setAccessibleName(parts.join(QStringLiteral(", ")));
}

} // namespace vl::settings
