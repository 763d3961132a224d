#include "quicksearch/panel/quick_search_controller.h"

#include "framework/tab_content_navigation.h"
#include "core/capability_catalog.h"
#include "foundation/shell_preferences.h"
#include "platform/ui/system_color.h"
#include "quicksearch/palette/quick_search_view.h"
#include "quicksearch/panel/quick_search_state.h"
#include "quicksearch/paste/quick_search_paste.h"
#include "support/log.h"

#include <QPointer>
#include <QTimer>

namespace vl::quicksearch {

using core::QuickSearchTab;
using CommandKind = QuickSearchKeyCommand::Kind;

QuickSearchController::QuickSearchController(Dependencies dependencies, QObject* parent)
    : QObject(parent)
    , m_host(dependencies.host)
    , m_pasting(dependencies.pasting)
    , m_state(dependencies.state)
    , m_tabContents(std::move(dependencies.tabContents))
    , m_shell(dependencies.shell)
    , m_notices(dependencies.notices)
{
    m_pasting->owner = this;
}

QuickSearchController::~QuickSearchController()
{
    if (m_pasting && m_pasting->owner == this)
        m_pasting->owner = nullptr;
}

// ---- showing and hiding --------------------------------------------------------------------------

void QuickSearchController::makePanel()
{
    QWidget* root = makeRootView ? makeRootView(*this) : new QuickSearchView(*this, m_shell);
    m_host->makePanel(this, root);
    Q_EMIT panelMade();
}

void QuickSearchController::open(const QuickSearchTab& tab)
{
    if (!m_host->hasPanel())
        makePanel();
    if (!m_host->hasPanel())
        return;
    m_pasting->target = m_pasting->frontmostApp ? m_pasting->frontmostApp() : std::nullopt;
    m_pasting->pending.reset();
    selectTab(tab);
    m_host->showPanel();
}

void QuickSearchController::toggle(const QuickSearchTab& tab)
{
    static const support::Log log(QStringLiteral("panel"));
    if (m_host->hasPanel() && m_host->isPanelVisible() && m_state->tab() == tab) {
        log.debug(QStringLiteral("panel closes: its hot key while it shows"));
        close();
        return;
    }
    log.debug(QStringLiteral("panel opens: its hot key"));
    open(tab);
}

bool QuickSearchController::isShowing(const QuickSearchTab& tab) const
{
    return m_host->hasPanel() && m_host->isPanelVisible() && m_state->tab() == tab;
}

void QuickSearchController::closeIfShowing(const QuickSearchTab& tab)
{
    if (isShowing(tab))
        close();
}

void QuickSearchController::close()
{
    dismiss(true);
}

void QuickSearchController::closeForSettings(const std::optional<core::SettingsSection>& section)
{
    if (!openSettings) {
        close();
        return;
    }
    // The settings window takes the keyboard itself: handed back to the window in front before,
    // the window manager could keep it there.
    dismiss(false);
    openSettings(section);
}

void QuickSearchController::dismiss(bool giveKeyboardBack)
{
    m_openHolds.clear();
    if (m_host->hasPanel())
        m_host->orderOut(giveKeyboardBack);
    m_isPresentingConfirmation = false;
    m_awaitingKeyboard = false;
    m_state->setCommandHeld(false);
    m_state->setClosings(m_state->closings() + 1);
    m_host->removeMonitors();
    if (auto* content = currentContent())
        content->didStopBeingCurrent();
}

bool QuickSearchController::isPanelVisible() const
{
    return m_host->hasPanel() && m_host->isPanelVisible();
}

bool QuickSearchController::isPanelKey() const
{
    return isPanelVisible() && m_host->isPanelKey();
}

bool QuickSearchController::isPanelKeyByWindowManager() const
{
    return isPanelVisible() && m_host->isPanelKeyByWindowManager();
}

void QuickSearchController::setHold(bool isHeld, const QUuid& id)
{
    if (isHeld)
        m_openHolds.insert(id);
    else
        m_openHolds.remove(id);
    if (m_host->hasPanel() && m_host->keyWindow() == KeyWindow::none && m_openHolds.isEmpty()
        && m_host->isPanelVisible() && !m_host->isPanelKey())
        m_host->makePanelKey();
}

void QuickSearchController::addTabContents(const std::map<QuickSearchTab, app::CapabilityTabContent*>& contents)
{
    for (const auto& [tab, content] : contents)
        m_tabContents.emplace(tab, content);
    noteTabsResettingSelection();
}

void QuickSearchController::noteTabsResettingSelection()
{
    std::set<QuickSearchTab> tabs;
    for (const auto& [tab, content] : m_tabContents) {
        if (content && content->resetsSelectionWhileTyping())
            tabs.insert(content->tab());
    }
    m_state->setTabsResettingSelectionWhileTyping(tabs);
}

void QuickSearchController::selectTab(const QuickSearchTab& tab)
{
    if (m_state->contentPendingDeletion())
        m_isPresentingConfirmation = false;
    setTab(tab);
    if (auto* content = currentContent())
        content->didBecomeCurrent(makeContentActions());
}

void QuickSearchController::setTab(const QuickSearchTab& tab)
{
    const QuickSearchTab old = m_state->tab();
    m_state->switchTab(tab);
    if (old != tab) {
        const auto found = m_tabContents.find(old);
        if (found != m_tabContents.end() && found->second)
            found->second->didStopBeingCurrent();
    }
}

void QuickSearchController::showTab(const QuickSearchTab& tab)
{
    setTab(tab);
    if (auto* content = currentContent())
        content->didBecomeCurrent(makeContentActions());
    QPointer<QuickSearchController> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->focusSearchField();
    });
}

void QuickSearchController::focusSearchField()
{
    if (m_host->hasPanel())
        m_host->focusSearchField();
}

void QuickSearchController::panelDidResignKey()
{
    m_state->setCommandHeld(false);
    if (!m_openHolds.isEmpty()) {
        QPointer<QuickSearchController> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->closeAfterKeyLoss(self->m_host->keyWindow());
        });
        return;
    }
    if (!isPresentingConfirmation())
        close();
}

void QuickSearchController::closeAfterKeyLoss(KeyWindow keyWindow)
{
    switch (keyWindow) {
    case KeyWindow::panel: return;
    case KeyWindow::none:
        if (!isPresentingConfirmation())
            close();
        return;
    case KeyWindow::other:
        if (!isPresentingConfirmation() && m_openHolds.isEmpty())
            close();
        return;
    }
}

void QuickSearchController::flagsChanged(quint32 modifierFlags, bool inPanel)
{
    const bool held = inPanel && (modifierFlags & PanelKeyEvent::modifierMask) == PanelKeyEvent::commandFlag;
    m_state->setCommandHeld(held);
}

void QuickSearchController::hoverRow(int row)
{
    const bool menu = offeredFilters().has_value();
    const auto registration = core::CapabilityCatalog::tabRegistration(m_state->tab());
    const bool acts = registration && registration->second.clickAction == core::QuickSearchClickAction::acts;
    if (!menu && !acts)
        return;
    if (m_isPresentingConfirmation)
        return;
    if (row >= rowCount())
        return;
    if (m_state->selectFromPointer(row) && showsGrid() && !m_state->isBrowsingGrid()) {
        m_state->setBrowsingGrid(true);
        m_state->setGridEnteredByPointer(true);
    }
}

void QuickSearchController::runCommand(const QuickSearchCommand& command)
{
    const auto destination = command.destination(enabledCapabilities());
    switch (destination.kind) {
    case QuickSearchCommand::Destination::Kind::paletteTab: showTab(*destination.tab); return;
    case QuickSearchCommand::Destination::Kind::settings: closeForSettings(destination.section); return;
    case QuickSearchCommand::Destination::Kind::action:
        close();
        if (performQuickSearchAction)
            performQuickSearchAction(*destination.action);
        return;
    }
}

// ---- keys --------------------------------------------------------------------------------------------

QuickSearchKeyInputs QuickSearchController::keyInputs() const
{
    QuickSearchKeyInputs inputs;
    inputs.isBrowsingGrid = m_state->isBrowsingGrid();
    inputs.gridEnteredByPointer = m_state->gridEnteredByPointer();
    inputs.hasFilter = m_state->filter().has_value();
    inputs.query = query();
    inputs.filterMenuOffered = offeredFilters().has_value();
    inputs.showsGrid = showsGrid();
    inputs.arrowKeysMoveInGrid = arrowKeysMoveInGrid();
    inputs.commandKeys = commandKeys();
    inputs.canPasteSelection = canPasteSelection();
    inputs.selectionHasPlayback = selectionPlayback().has_value();
    inputs.hasMarkedText = m_host->hasMarkedText();
    inputs.hasSelectedText = m_host->hasSelectedText();
    inputs.shownTabs = shownTabs();
    return inputs;
}

bool QuickSearchController::keyDown(const PanelKeyEvent& event, bool inPanel)
{
    if (!inPanel || !m_host->hasPanel() || m_isPresentingConfirmation)
        return false;
    const QuickSearchKeyCommand command = mapPanelKey(event, keyInputs());
    if (command.kind == CommandKind::ignore)
        return false;
    m_state->setPointerAtSelection(m_state->mouseLocation());
    return performKeyCommand(command);
}

bool QuickSearchController::performKeyCommand(const QuickSearchKeyCommand& command)
{
    switch (command.kind) {
    case CommandKind::selectTab: showTab(*command.tab); return true;
    case CommandKind::run: runCommand(*command.command); return true;
    case CommandKind::contentCommandKey:
        if (auto* content = currentContent())
            content->performCommandKey(command.key, m_state->selection(), query(), makeContentActions());
        return true;
    case CommandKind::moveInGrid: moveInGrid(command.move); return true;
    case CommandKind::switchTab: switchTab(command.step); return true;
    case CommandKind::moveSelection: m_state->moveSelection(command.step, rowCount()); return true;
    case CommandKind::activate: activateSelection(command.withCommand); return true;
    case CommandKind::ignore:
    case CommandKind::passThrough: return false;
    case CommandKind::swallow: return true;
    case CommandKind::copy: copySelection(); return true;
    case CommandKind::paste: pasteSelection(); return true;
    case CommandKind::enterGrid: m_state->enterGrid(rowCount()); return true;
    case CommandKind::clearQuery: clearQuery(); return true;
    case CommandKind::dismiss: close(); return true;
    case CommandKind::togglePlayback:
        if (const auto playback = selectionPlayback(); playback && playback->toggle)
            playback->toggle();
        return true;
    case CommandKind::removeFilter:
        m_state->setFilter(std::nullopt);
        m_state->setSelection(0);
        return true;
    case CommandKind::deleteRow: return deleteRow(m_state->selection());
    }
    return false;
}

// ---- the current content ---------------------------------------------------------------------------

app::CapabilityTabContent* QuickSearchController::currentContent() const
{
    const auto found = m_tabContents.find(m_state->tab());
    return found == m_tabContents.end() ? nullptr : found->second;
}

QString QuickSearchController::query() const
{
    if (auto* content = currentContent()) {
        if (const auto binding = content->queryBinding())
            return binding->get();
    }
    return m_state->historyQuery();
}

void QuickSearchController::setQuery(const QString& text)
{
    if (auto* content = currentContent()) {
        if (const auto binding = content->queryBinding()) {
            binding->set(text);
            return;
        }
    }
    m_state->setHistoryQuery(text);
}

std::set<core::Capability> QuickSearchController::enabledCapabilities() const
{
    return m_shell ? m_shell->storedEnabledCapabilities() : std::set<core::Capability>{};
}

std::vector<QuickSearchTab> QuickSearchController::shownTabs() const
{
    return m_shell ? m_shell->visibleQuickSearchTabs() : std::vector<QuickSearchTab>{QuickSearchTab::search()};
}

std::optional<std::vector<QuickSearchFilter>> QuickSearchController::offeredFilters() const
{
    return matchingFilters(m_state->tab(), query(), emojiAllowed && emojiAllowed());
}

int QuickSearchController::rowCount() const
{
    if (const auto filters = offeredFilters())
        return int(filters->size());
    auto* content = currentContent();
    return content ? content->rowCount(query()) : 0;
}

bool QuickSearchController::showsGrid() const
{
    if (offeredFilters())
        return false;
    auto* content = currentContent();
    return content && content->showsGrid(query());
}

bool QuickSearchController::arrowKeysMoveInGrid() const
{
    auto* content = currentContent();
    return content && content->arrowKeysMoveInGrid();
}

std::set<QString> QuickSearchController::commandKeys() const
{
    auto* content = currentContent();
    return content ? content->commandKeys() : std::set<QString>{};
}

bool QuickSearchController::isSelectionActionable() const
{
    if (offeredFilters())
        return false;
    if (m_state->selection() >= rowCount())
        return false;
    return !showsGrid() || m_state->isBrowsingGrid();
}

bool QuickSearchController::canPasteSelection() const
{
    auto* content = currentContent();
    return content && isSelectionActionable() && content->canPaste(m_state->selection(), query());
}

std::optional<app::QuickSearchPlayback> QuickSearchController::selectionPlayback() const
{
    auto* content = currentContent();
    if (!content || !isSelectionActionable())
        return std::nullopt;
    return content->playback(m_state->selection(), query());
}

std::optional<QString> QuickSearchController::footerPlayback() const
{
    auto* content = currentContent();
    if (!content || !query().isEmpty())
        return std::nullopt;
    const auto playback = content->playback(m_state->selection(), query());
    if (playback && playback->listsInFooter)
        return playback->title;
    return std::nullopt;
}

app::QuickSearchFooterActions QuickSearchController::footerActions() const
{
    if (offeredFilters())
        return {QStringLiteral("Filter"), {}};
    app::QuickSearchFooterActions actions;
    if (auto* content = currentContent()) {
        actions = content->footerActions(m_state->selection(), query());
    } else if (core::CapabilityCatalog::tabRegistration(m_state->tab())) {
        actions = {m_state->tab().primaryActionTitle(), m_state->tab().secondaryActions()};
    }
    const auto endsWithDelete = [](const core::QuickSearchKeyAction& action) {
        return !action.keys.isEmpty() && action.keys.last() == QStringLiteral("⌫");
    };
    if (const auto title = footerPlayback()) {
        const auto at = std::find_if(actions.secondary.begin(), actions.secondary.end(), endsWithDelete);
        actions.secondary.insert(at, core::QuickSearchKeyAction::space(*title));
    }
    if (!query().isEmpty() || m_state->filter()) {
        for (auto& action : actions.secondary) {
            if (endsWithDelete(action) && action.keys.size() == 1)
                action.keys = QStringList{QStringLiteral("⌘"), action.keys.first()};
        }
    }
    if (showsGrid() && !m_state->isBrowsingGrid()) {
        std::erase_if(actions.secondary, [](const core::QuickSearchKeyAction& a) { return a.needsHighlightedRow; });
    }
    return actions;
}

std::vector<core::QuickSearchKeyAction> QuickSearchController::keyActions() const
{
    app::QuickSearchFooterActions footer = footerActions();
    std::vector<core::QuickSearchKeyAction> actions;
    actions.reserve(footer.secondary.size() + 1);
    if (footer.primary)
        actions.push_back(core::QuickSearchKeyAction::primary(*footer.primary));
    std::move(footer.secondary.begin(), footer.secondary.end(), std::back_inserter(actions));
    return actions;
}

void QuickSearchController::copySelection()
{
    if (auto* content = currentContent(); content && isSelectionActionable())
        content->copy(m_state->selection(), query(), makeContentActions());
}

void QuickSearchController::pasteSelection()
{
    if (auto* content = currentContent(); content && isSelectionActionable())
        content->paste(m_state->selection(), query(), makeContentActions());
}

void QuickSearchController::activateSelection(bool withCommand)
{
    if (const auto filters = offeredFilters()) {
        const int selection = m_state->selection();
        if (selection >= 0 && selection < int(filters->size()))
            chooseFilter((*filters)[size_t(selection)]);
        return;
    }
    auto* content = currentContent();
    if (!content)
        return;
    if (withCommand)
        content->activateWithCommand(m_state->selection(), query(), makeContentActions());
    else
        content->activate(m_state->selection(), query(), makeContentActions());
}

bool QuickSearchController::deleteRow(int row)
{
    auto* content = currentContent();
    if (!content)
        return false;
    if (auto confirmation = content->deletionConfirmation(row, query())) {
        m_state->setContentPendingDeletion(std::move(confirmation));
        m_isPresentingConfirmation = true;
        return true;
    }
    if (!content->deleteRow(row, query()))
        return false;
    m_state->setSelection(std::min(std::max(rowCount() - 1, 0), row));
    return true;
}

void QuickSearchController::confirmContentDeletion(const app::QuickSearchDeletionConfirmation& confirmation)
{
    const int row = m_state->selection();
    if (confirmation.deleteAction)
        confirmation.deleteAction();
    m_state->setSelection(std::max(0, std::min(row, rowCount() - 1)));
}

void QuickSearchController::contentDeletionDidClose()
{
    m_state->setContentPendingDeletion(std::nullopt);
    m_isPresentingConfirmation = false;
}

void QuickSearchController::confirmationPresentationChanged(bool presenting)
{
    m_isPresentingConfirmation = presenting;
}

void QuickSearchController::awaitKeyboardAfterQuestion(bool awaiting)
{
    m_awaitingKeyboard = awaiting;
}

void QuickSearchController::moveInGrid(app::QuickSearchMove move)
{
    auto* content = currentContent();
    if (m_state->selection() >= rowCount()) {
        m_state->setSelection(0);
        m_state->setGridEnteredByPointer(false);
        return;
    }
    const auto target = content ? content->selectionAfterMove(move, m_state->selection(), query()) : std::nullopt;
    if (target) {
        m_state->setSelection(*target);
        m_state->setGridEnteredByPointer(false);
    } else if (move == app::QuickSearchMove::up) {
        m_state->leaveGrid();
    } else if (arrowKeysMoveInGrid()) {
        m_state->setGridEnteredByPointer(false);
    }
}

void QuickSearchController::switchTab(int offset)
{
    const std::vector<QuickSearchTab> tabs =
        m_shell ? m_shell->quickSearchTabBarTabs(m_state->tab()) : std::vector<QuickSearchTab>{m_state->tab()};
    const auto at = std::find(tabs.begin(), tabs.end(), m_state->tab());
    if (at == tabs.end())
        return;
    const auto index = (at - tabs.begin()) + offset;
    if (index < 0 || index >= std::ssize(tabs))
        return;
    showTab(tabs[size_t(index)]);
}

void QuickSearchController::clearQuery()
{
    setQuery(QString());
}

void QuickSearchController::chooseFilter(std::optional<QuickSearchFilter> filter)
{
    m_state->setFilter(filter);
    clearQuery();
    m_state->setSelection(0);
    m_state->setBrowsingGrid(false);
}

bool QuickSearchController::editClipboardImage(const clipboard::ClipboardEntry& entry)
{
    const std::optional<EditableImage> image = clipboardImage ? clipboardImage(entry) : std::nullopt;
    if (!image || !editImage)
        return false;
    close();
    return editImage(*image);
}

void QuickSearchController::clickRow(const core::QuickSearchClick& click, const app::QuickSearchRowFinder& finder)
{
    auto* content = currentContent();
    if (!content || !finder)
        return;
    const QString text = query();
    if (const auto row = finder(text))
        content->routeClick(click, *row, text, makeContentActions());
}

core::Capability QuickSearchController::currentCapability() const
{
    const auto registration = core::CapabilityCatalog::tabRegistration(m_state->tab());
    return registration ? registration->first : core::Capability::quickSearch;
}

void QuickSearchController::warn(const QString& text)
{
    if (m_notices)
        m_notices->notify(text, QStringLiteral("exclamationmark.triangle.fill"),
                          platform::systemColor(platform::SystemColor::orange, true));
}

app::QuickSearchContentActions QuickSearchController::makeContentActions()
{
    QPointer<QuickSearchController> self(this);
    app::QuickSearchContentActions actions;
    actions.dismiss = [self] {
        if (self)
            self->close();
    };
    actions.selectRow = [self](int row) {
        if (self)
            self->m_state->selectRow(row);
    };
    actions.clearQuery = [self] {
        if (self)
            self->clearQuery();
    };
    actions.copy = [self](const QString& text) {
        if (self)
            self->m_pasting->copyString(text);
    };
    actions.paste = [self](const QString& text, bool restores) {
        if (self)
            self->m_pasting->pasteString(text, restores, self->currentCapability());
    };
    actions.deleteRow = [self](int row) {
        if (self)
            self->deleteRow(row);
    };
    actions.copyClipboardEntry = [self](const clipboard::ClipboardEntry& entry) {
        if (self)
            self->m_pasting->copyClipboardEntry(entry);
    };
    actions.pasteClipboardEntry = [self](const clipboard::ClipboardEntry& entry) {
        if (self)
            self->m_pasting->pasteClipboardEntry(entry, self->currentCapability());
    };
    actions.editClipboardImage = [self](const clipboard::ClipboardEntry& entry) {
        return self ? self->editClipboardImage(entry) : false;
    };
    actions.editImage = [self](const EditableImage& image) {
        if (!self || !self->editImage)
            return false;
        const auto editor = self->editImage;
        self->close();
        return editor(image);
    };
    actions.copyWriting = [self](const std::function<bool()>& writer) {
        if (self)
            self->m_pasting->copyWriting(writer);
    };
    actions.pasteWriting = [self](const std::function<bool()>& writer) {
        if (self)
            self->m_pasting->pasteWriting(writer, self->currentCapability());
    };
    actions.copyFiles = [self](const QList<QUrl>& files) {
        if (self)
            self->m_pasting->copyFiles(files);
    };
    actions.pasteFiles = [self](const QList<QUrl>& files) {
        if (self)
            self->m_pasting->pasteFiles(files, self->currentCapability());
    };
    actions.warn = [self](const QString& text) {
        if (self)
            self->warn(text);
    };
    actions.openSettings = [self](const core::SettingsSection& section) {
        if (self)
            self->closeForSettings(section);
    };
    actions.copyText = [self](const QuickSearchText& text) {
        if (self && self->m_pasting->copyText(text.text, true, text.concealed) && text.used)
            text.used();
    };
    actions.pasteText = [self](const QuickSearchText& text) {
        if (self)
            self->m_pasting->pasteText(text, text.plugin.value_or(self->currentCapability()));
    };
    actions.runCommand = [self](const QuickSearchCommand& command) {
        if (self)
            self->runCommand(command);
    };
    return actions;
}

} // namespace vl::quicksearch
