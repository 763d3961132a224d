#include "capabilities/emoji/emoji_tab_content.h"

#include "framework/tab_content_navigation.h"
#include "capabilities/emoji/emoji_picker_descriptor.h"
#include "capabilities/emoji/emoji_recents.h"
#include "capabilities/emoji/emoji_tab_results.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

namespace vl::emoji {

namespace {

bool isBlank(const QString& query)
{
    return query.trimmed().isEmpty();
}

} // namespace

EmojiTabContent::EmojiTabContent(core::QuickSearchTab tab, Environment environment, QObject* parent)
    : QObject(parent), m_tab(std::move(tab)), m_environment(std::move(environment))
{
    if (!m_environment.loadLibrary)
        m_environment.loadLibrary = [] { return EmojiLibrary::loadBundled(); };
}

EmojiTabContent::~EmojiTabContent()
{
    if (auto* watcher = static_cast<QFutureWatcher<std::optional<EmojiLibrary>>*>(m_loadWatcher.data())) {
        watcher->disconnect(this);
        watcher->waitForFinished();
    }
}

bool EmojiTabContent::isEnabled() const
{
    return m_environment.isEnabled && m_environment.isEnabled();
}

std::optional<core::PluginPreference::Value> EmojiTabContent::settingValue(const QString& key) const
{
    static const core::CapabilityDescriptor descriptor = emojiPickerDescriptor();
    for (const core::PluginPreference& preference : descriptor.preferences) {
        if (preference.key != key)
            continue;
        if (m_environment.setting)
            return m_environment.setting(preference);
        if (const auto* toggle = std::get_if<core::PluginPreference::Toggle>(&preference.kind))
            return core::PluginPreference::Value::boolean(toggle->defaultValue);
        if (const auto* choices = std::get_if<core::PluginPreference::ChoiceList>(&preference.kind))
            return core::PluginPreference::Value::choice(choices->defaultValue);
    }
    return std::nullopt;
}

bool EmojiTabContent::remembersRecent() const
{
    const auto value = settingValue(QStringLiteral("remembersRecent"));
    return value && value->isBool() && std::get<bool>(value->payload);
}

bool EmojiTabContent::showsInQuickSearch() const
{
    const auto value = settingValue(QStringLiteral("showsInQuickSearch"));
    return value && value->isBool() && std::get<bool>(value->payload);
}

int EmojiTabContent::skinToneIndex() const
{
    const auto value = settingValue(QStringLiteral("skinTone"));
    if (!value || !value->isChoice())
        return 0;
    static const QStringList tones{QStringLiteral("none"),   QStringLiteral("light"),      QStringLiteral("mediumLight"),
                                   QStringLiteral("medium"), QStringLiteral("mediumDark"), QStringLiteral("dark")};
    return std::max(0, int(tones.indexOf(std::get<QString>(value->payload))));
}

QStringList EmojiTabContent::recentsInUse() const
{
    if (!m_environment.recents || !remembersRecent())
        return {};
    return m_environment.recents->glyphs();
}

void EmojiTabContent::ensureLoaded()
{
    if (m_library || m_loadFailed || m_isLoading)
        return;
    m_isLoading = true;
    auto* watcher = new QFutureWatcher<std::optional<EmojiLibrary>>(this);
    m_loadWatcher = watcher;
    connect(watcher, &QFutureWatcher<std::optional<EmojiLibrary>>::finished, this, [this, watcher] {
        watcher->deleteLater();
        setLoaded(watcher->result());
    });
    watcher->setFuture(QtConcurrent::run(m_environment.loadLibrary));
}

void EmojiTabContent::setLoaded(std::optional<EmojiLibrary> library)
{
    m_isLoading = false;
    const bool failed = !library;
    m_library = std::move(library);
    m_cachedSections.reset();
    m_cachedSearch.reset();
    Q_EMIT libraryChanged();
    if (failed != m_loadFailed) {
        m_loadFailed = failed;
        Q_EMIT loadFailedChanged();
    }
}

std::vector<EmojiTabContent::Section> EmojiTabContent::sections() const
{
    if (!isEnabled() || !m_library)
        return {};
    const QStringList recent = recentsInUse();
    if (m_cachedSections && m_cachedSections->key == recent)
        return m_cachedSections->sections;
    std::vector<Section> result;
    Section recentSection{QStringLiteral("Recent"), {}};
    for (const QString& glyph : recent) {
        const auto found = m_library->byGlyph.constFind(glyph);
        if (found != m_library->byGlyph.constEnd())
            recentSection.emoji.push_back(m_library->emoji[std::size_t(*found)]);
    }
    if (!recentSection.emoji.empty())
        result.push_back(std::move(recentSection));
    std::vector<std::vector<Emoji>> groups(std::size_t(m_library->groups.size()));
    for (const Emoji& emoji : m_library->emoji) {
        if (emoji.group >= 0 && emoji.group < int(groups.size()))
            groups[std::size_t(emoji.group)].push_back(emoji);
    }
    for (std::size_t i = 0; i < groups.size(); ++i) {
        if (!groups[i].empty())
            result.push_back(Section{m_library->groups[qsizetype(i)], std::move(groups[i])});
    }
    m_cachedSections = CachedSections{recent, result};
    return result;
}

std::vector<Emoji> EmojiTabContent::results(const QString& query) const
{
    if (!isEnabled() || !m_library)
        return {};
    if (isBlank(query)) {
        std::vector<Emoji> all;
        for (const Section& section : sections())
            all.insert(all.end(), section.emoji.begin(), section.emoji.end());
        return all;
    }
    const QStringList recent = recentsInUse();
    if (m_cachedSearch && m_cachedSearch->query == query && m_cachedSearch->recent == recent)
        return m_cachedSearch->results;
    std::vector<Emoji> found = m_library->search(query, recent);
    m_cachedSearch = CachedSearch{query, recent, found};
    return found;
}

std::vector<EmojiTabContent::RowID> EmojiTabContent::rowIDs(const QString& query) const
{
    std::vector<RowID> ids;
    if (isBlank(query)) {
        for (const Section& section : sections()) {
            for (const Emoji& emoji : section.emoji)
                ids.push_back(RowID{section.title, emoji.glyph});
        }
        return ids;
    }
    for (const Emoji& emoji : results(query))
        ids.push_back(RowID{std::nullopt, emoji.glyph});
    return ids;
}

std::vector<int> EmojiTabContent::sectionStarts(const std::vector<Section>& sections)
{
    std::vector<int> starts;
    int total = 0;
    for (const Section& section : sections) {
        starts.push_back(total);
        total += int(section.emoji.size());
    }
    return starts;
}

std::optional<QString> EmojiTabContent::choose(int row, const QString& query)
{
    const std::vector<Emoji> rows = results(query);
    if (row < 0 || row >= int(rows.size()))
        return std::nullopt;
    const Emoji& emoji = rows[std::size_t(row)];
    // Recorded before the tone is applied: the recents hold base glyphs only.
    if (remembersRecent() && m_environment.recents)
        m_environment.recents->record(emoji.glyph);
    return emoji.glyphWithTone(skinToneIndex());
}

std::vector<EmojiSearchResult> EmojiTabContent::quickSearchEmoji(const QString& query)
{
    if (!isEnabled() || !showsInQuickSearch() || isBlank(query))
        return {};
    ensureLoaded();
    // The Search tab asks once per query and is not told of a later load: a search in the first
    // moments after launch waits for the catalogue rather than list no emoji.
    if (auto* watcher = static_cast<QFutureWatcher<std::optional<EmojiLibrary>>*>(m_loadWatcher.data());
        watcher && m_isLoading) {
        watcher->disconnect(this);
        watcher->waitForFinished();
        watcher->deleteLater();
        setLoaded(watcher->result());
    }
    const int tone = skinToneIndex();
    std::vector<EmojiSearchResult> hits;
    for (const Emoji& emoji : results(query))
        hits.push_back(EmojiSearchResult{emoji.glyphWithTone(tone), emoji.glyph, emoji.name});
    return hits;
}

void EmojiTabContent::useQuickSearchEmoji(const EmojiSearchResult& emoji)
{
    if (remembersRecent() && m_environment.recents)
        m_environment.recents->record(emoji.baseGlyph);
}

bool EmojiTabContent::showsGrid(const QString& query) const
{
    return isBlank(query);
}

std::optional<int> EmojiTabContent::selectionAfterMove(app::QuickSearchMove move, int row, const QString& query) const
{
    if (!isBlank(query))
        return std::nullopt;
    std::vector<int> sizes;
    for (const Section& section : sections())
        sizes.push_back(int(section.emoji.size()));
    return app::gridSelection(move, row, sizes, gridColumns);
}

int EmojiTabContent::rowCount(const QString& query) const
{
    return int(results(query).size());
}

void EmojiTabContent::activate(int row, const QString& query, const app::QuickSearchContentActions& actions)
{
    if (const auto text = choose(row, query); text && actions.copy)
        actions.copy(*text);
}

void EmojiTabContent::activateWithCommand(int row, const QString& query, const app::QuickSearchContentActions& actions)
{
    activate(row, query, actions);
}

void EmojiTabContent::commandClick(int row, const QString& query, const app::QuickSearchContentActions& actions)
{
    activate(row, query, actions);
}

void EmojiTabContent::copy(int row, const QString& query, const app::QuickSearchContentActions& actions)
{
    activate(row, query, actions);
}

void EmojiTabContent::paste(int row, const QString& query, const app::QuickSearchContentActions& actions)
{
    if (const auto text = choose(row, query); text && actions.paste)
        actions.paste(*text, true);
}

bool EmojiTabContent::canPaste(int row, const QString& query) const
{
    (void)row;
    (void)query;
    return true;
}

app::QuickSearchFooterActions EmojiTabContent::footerActions(int row, const QString& query) const
{
    (void)row;
    (void)query;
    return {QStringLiteral("Copy"), {core::QuickSearchKeyAction::paste(QStringLiteral("Paste"))}};
}

void EmojiTabContent::didBecomeCurrent(const app::QuickSearchContentActions& actions)
{
    (void)actions;
    ensureLoaded();
}

void EmojiTabContent::didStopBeingCurrent()
{
    m_shownGridSelection.reset();
}

bool EmojiTabContent::noteShownGridSelection(std::optional<int> selection)
{
    const bool changed = selection && m_shownGridSelection && *m_shownGridSelection != *selection;
    m_shownGridSelection = selection;
    return changed;
}

void EmojiTabContent::handleClick(const core::QuickSearchClick& click, const RowID& row,
                                  const app::QuickSearchContentContext& context)
{
    if (!context.clickRow)
        return;
    QPointer<EmojiTabContent> self(this);
    context.clickRow(click, [self, row](const QString& query) -> std::optional<int> {
        if (!self)
            return std::nullopt;
        const std::vector<RowID> ids = self->rowIDs(query);
        const auto found = std::find(ids.begin(), ids.end(), row);
        if (found == ids.end())
            return std::nullopt;
        return int(found - ids.begin());
    });
}

QWidget* EmojiTabContent::resultsView(const app::QuickSearchContentContext& context)
{
    QPointer<EmojiTabContent> self(this);
    return new EmojiTabResults(*this, context.query, context.selection,
                               [self, context](const core::QuickSearchClick& click, const RowID& row) {
                                   if (self)
                                       self->handleClick(click, row, context);
                               });
}

} // namespace vl::emoji
