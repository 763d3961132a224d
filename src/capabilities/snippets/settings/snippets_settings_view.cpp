#include "capabilities/snippets/settings/snippets_settings_view.h"

#include "capabilities/snippets/editor/snippet_editor_sheet.h"
#include "capabilities/snippets/editor/snippet_sheet_style.h"
#include "capabilities/snippets/expansion/keyword_expansion_controller.h"
#include "capabilities/snippets/import/alfred_snippet_import.h"
#include "capabilities/snippets/search/snippet_search.h"
#include "capabilities/snippets/snippets_module.h"
#include "capabilities/snippets/store/snippet_store.h"
#include "core/permission_model.h"
#include "platform/ui/system_symbol.h"

#include <QFileDialog>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace vl::snippets {

namespace {

constexpr int idRole = Qt::UserRole + 1;

// A titled group: the title (and subtitle) above a card holding the content.
QWidget* group(const QString& title, const QString& subtitle, QWidget* content, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* heading = new QLabel(title, box);
    heading->setFont(sheet::systemFont(13, QFont::DemiBold));
    layout->addWidget(heading);
    if (!subtitle.isEmpty())
        layout->addWidget(new sheet::Note(subtitle, box));
    auto* card = new sheet::RoundedBox(10, &sheet::cardBackground, nullptr, box);
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(15, 10, 15, 10);
    cardLayout->setSpacing(10);
    content->setParent(card);
    cardLayout->addWidget(content);
    layout->addWidget(card);
    return box;
}

QPushButton* iconButton(const QString& symbol, const QString& help, const QString& identifier, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(identifier);
    button->setToolTip(help);
    button->setAccessibleName(help);
    button->setIcon(platform::SystemSymbol::icon(symbol, sheet::primary(parent->palette())));
    button->setFixedSize(26, 22);
    button->setFlat(true);
    return button;
}

} // namespace

SnippetsSettingsView::SnippetsSettingsView(Environment environment, QWidget* parent)
    : QWidget(parent)
    , m_environment(std::move(environment))
{
    Q_ASSERT(m_environment.store && m_environment.settings);
    setObjectName(QStringLiteral("snippets.settings"));
    setAccessibleName(QStringLiteral("Snippets"));
    if (!m_environment.confirm)
        m_environment.confirm = [this](const QString& title, const QString& message, const QString& confirmTitle) {
            QMessageBox box(QMessageBox::Warning, title, message, QMessageBox::NoButton, this);
            QPushButton* yes = box.addButton(confirmTitle, QMessageBox::DestructiveRole);
            box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
            box.exec();
            return box.clickedButton() == yes;
        };
    if (!m_environment.chooseExport)
        m_environment.chooseExport = [this]() -> std::optional<QString> {
            QFileDialog chooser(this, QStringLiteral("Choose a snippet collection exported from Alfred."));
            chooser.setFileMode(QFileDialog::ExistingFile);
            chooser.setNameFilter(QStringLiteral("Alfred snippets (*.alfredsnippets)"));
            chooser.setLabelText(QFileDialog::Accept, QStringLiteral("Import"));
            if (chooser.exec() != QDialog::Accepted)
                return std::nullopt;
            const QStringList files = chooser.selectedFiles();
            return files.isEmpty() ? QString() : files.front();
        };
    if (!m_environment.inform)
        m_environment.inform = [this](const QString& title, const QString& message) {
            QMessageBox::information(this, title, message, QMessageBox::Ok);
        };

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);

    // Auto-expansion.
    auto* expansion = new QWidget(this);
    auto* expansionLayout = new QVBoxLayout(expansion);
    expansionLayout->setContentsMargins(0, 0, 0, 0);
    expansionLayout->setSpacing(10);
    auto* switchRow = new QHBoxLayout;
    switchRow->setSpacing(12);
    switchRow->addWidget(sheet::rowLabel(QStringLiteral("Expand keywords as you type"),
                                         QStringLiteral("Type a snippet\u2019s keyword in any app and Vellumet replaces it "
                                                        "with the snippet, then puts your clipboard back. Never in "
                                                        "password fields or in Vellumet itself."),
                                         expansion),
                         1);
    m_expansionSwitch = new sheet::Switch(expansion);
    m_expansionSwitch->setObjectName(QStringLiteral("snippets.expansion"));
    m_expansionSwitch->setAccessibleName(QStringLiteral("Expand keywords as you type"));
    connect(m_expansionSwitch, &QAbstractButton::clicked, this, [this](bool on) { setExpandsKeywords(on); });
    switchRow->addWidget(m_expansionSwitch, 0, Qt::AlignVCenter);
    expansionLayout->addLayout(switchRow);
    m_expansionRows = new QWidget(expansion);
    m_expansionRowsLayout = new QVBoxLayout(m_expansionRows);
    m_expansionRowsLayout->setContentsMargins(0, 0, 0, 0);
    m_expansionRowsLayout->setSpacing(10);
    expansionLayout->addWidget(m_expansionRows);
    column->addWidget(group(QStringLiteral("Auto-expansion"), {}, expansion, this));

    // The way out of an unreadable library.
    auto* readOnly = new QWidget(this);
    auto* readOnlyLayout = new QVBoxLayout(readOnly);
    readOnlyLayout->setContentsMargins(0, 0, 0, 0);
    auto* readOnlyNote = new sheet::Note(
        QStringLiteral("Vellumet can\u2019t read snippets.json in the Vellumet folder\u2019s snippets folder, so it won\u2019t "
                       "save any changes until it can. Check the file\u2019s permissions and Try Again, or set the file "
                       "aside and start a new library."),
        readOnly);
    readOnlyNote->setTint(sheet::orange(palette()));
    readOnlyLayout->addWidget(readOnlyNote);
    auto* readOnlyButtons = new QHBoxLayout;
    readOnlyButtons->setSpacing(8);
    auto* tryAgainButton = new sheet::Button(QStringLiteral("Try Again"), sheet::Button::Kind::plain, readOnly);
    tryAgainButton->setObjectName(QStringLiteral("snippets.reload"));
    connect(tryAgainButton, &QPushButton::clicked, this, &SnippetsSettingsView::tryAgain);
    auto* startOverButton = new sheet::Button(QStringLiteral("Start Over\u2026"), sheet::Button::Kind::plain, readOnly);
    startOverButton->setObjectName(QStringLiteral("snippets.startOver"));
    connect(startOverButton, &QPushButton::clicked, this, [this] {
        if (m_environment.confirm(QStringLiteral("Start a new snippet library?"),
                                  QStringLiteral("Vellumet renames snippets.json to keep it, unread, beside the new "
                                                 "library in the Vellumet folder\u2019s snippets folder."),
                                  QStringLiteral("Start Over")))
            startOver();
    });
    readOnlyButtons->addWidget(tryAgainButton);
    readOnlyButtons->addWidget(startOverButton);
    readOnlyButtons->addStretch(1);
    readOnlyLayout->addLayout(readOnlyButtons);
    m_readOnlyGroup = group(QStringLiteral("Saved snippets can\u2019t be read"), {}, readOnly, this);
    column->addWidget(m_readOnlyGroup);

    // All Snippets.
    auto* library = new QWidget(this);
    auto* libraryLayout = new QVBoxLayout(library);
    libraryLayout->setContentsMargins(0, 0, 0, 0);
    libraryLayout->setSpacing(10);
    auto* searchRow = new QHBoxLayout;
    searchRow->setSpacing(12);
    m_search = new QLineEdit(library);
    m_search->setObjectName(QStringLiteral("snippets.search"));
    m_search->setPlaceholderText(QStringLiteral("Search snippets\u2026"));
    m_search->setAccessibleName(QStringLiteral("Search snippets"));
    m_search->setClearButtonEnabled(true);
    m_search->setMaximumWidth(300);
    QPalette fieldColours = m_search->palette();
    fieldColours.setColor(QPalette::Base, sheet::fieldFill(palette()));
    fieldColours.setColor(QPalette::Text, sheet::primary(palette()));
    fieldColours.setColor(QPalette::PlaceholderText, sheet::secondary(palette()));
    m_search->setPalette(fieldColours);
    connect(m_search, &QLineEdit::textEdited, this, &SnippetsSettingsView::setQuery);
    searchRow->addWidget(m_search, 1);
    searchRow->addStretch(0);
    m_count = new QLabel(library);
    m_count->setObjectName(QStringLiteral("snippets.count"));
    m_count->setFont(sheet::systemFont(11));
    QPalette countColours = m_count->palette();
    countColours.setColor(QPalette::WindowText, sheet::secondary(palette()));
    m_count->setPalette(countColours);
    searchRow->addWidget(m_count);
    libraryLayout->addLayout(searchRow);

    m_listNote = new sheet::Note(QString(), library);
    m_listNote->setObjectName(QStringLiteral("snippets.listNote"));
    libraryLayout->addWidget(m_listNote);
    m_emptyState = sheet::rowLabel(QStringLiteral("No snippets yet"),
                                   QStringLiteral("Click + to save text you reuse. In Quick Search\u2019s Snippets tab, "
                                                  "Return copies it and Ctrl+V pastes it."),
                                   library);
    m_emptyState->setObjectName(QStringLiteral("snippets.empty"));
    libraryLayout->addWidget(m_emptyState);

    m_table = new QTreeWidget(library);
    m_table->setObjectName(QStringLiteral("snippets.list"));
    m_table->setAccessibleName(QStringLiteral("Snippets"));
    m_table->setColumnCount(3);
    m_table->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Keyword"), QStringLiteral("Snippet")});
    m_table->setRootIsDecorated(false);
    m_table->setUniformRowHeights(true);
    m_table->setAlternatingRowColors(false);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    m_table->setFrameShape(QFrame::NoFrame);
    m_table->header()->setSectionsClickable(true);
    m_table->header()->setSortIndicatorShown(true);
    m_table->header()->setStretchLastSection(true);
    QPalette tableColours = m_table->palette();
    tableColours.setColor(QPalette::Base, sheet::cardBackground(palette()));
    tableColours.setColor(QPalette::Text, sheet::primary(palette()));
    tableColours.setColor(QPalette::Button, sheet::cardBackground(palette()));
    tableColours.setColor(QPalette::ButtonText, sheet::secondary(palette()));
    tableColours.setColor(QPalette::Window, sheet::cardBackground(palette()));
    tableColours.setColor(QPalette::WindowText, sheet::secondary(palette()));
    m_table->setPalette(tableColours);
    m_table->header()->setPalette(tableColours);
    m_table->setColumnWidth(0, 200);
    m_table->setColumnWidth(1, 110);
    connect(m_table->header(), &QHeaderView::sectionClicked, this, &SnippetsSettingsView::headerClicked);
    connect(m_table, &QTreeWidget::itemSelectionChanged, this, &SnippetsSettingsView::tableSelectionChanged);
    connect(m_table, &QTreeWidget::itemDoubleClicked, this, [this] { editSelected(); });
    connect(m_table, &QWidget::customContextMenuRequested, this, &SnippetsSettingsView::showContextMenu);
    m_table->installEventFilter(this);
    libraryLayout->addWidget(m_table);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    m_add = iconButton(QStringLiteral("plus"), QStringLiteral("New Snippet"), QStringLiteral("snippets.add"), library);
    connect(m_add, &QPushButton::clicked, this, &SnippetsSettingsView::newSnippet);
    m_remove = iconButton(QStringLiteral("minus"), QStringLiteral("Delete Selected Snippets"),
                          QStringLiteral("snippets.remove"), library);
    connect(m_remove, &QPushButton::clicked, this, &SnippetsSettingsView::deleteSelected);
    buttons->addWidget(m_add);
    buttons->addWidget(m_remove);
    buttons->addStretch(1);
    m_import = new sheet::Button(QStringLiteral("Import from Alfred\u2026"), sheet::Button::Kind::plain, library);
    m_import->setObjectName(QStringLiteral("snippets.importAlfred"));
    m_import->setToolTip(QStringLiteral("Add the snippets from an Alfred snippets export (.alfredsnippets)"));
    connect(m_import, &QPushButton::clicked, this, &SnippetsSettingsView::importFromAlfred);
    m_edit = new sheet::Button(QStringLiteral("Edit\u2026"), sheet::Button::Kind::plain, library);
    m_edit->setObjectName(QStringLiteral("snippets.edit"));
    connect(m_edit, &QPushButton::clicked, this, &SnippetsSettingsView::editSelected);
    buttons->addWidget(m_import);
    buttons->addWidget(m_edit);
    libraryLayout->addLayout(buttons);
    column->addWidget(group(QStringLiteral("All Snippets"),
                            QStringLiteral("A keyword is a short word to find a snippet by. With Sync on, your snippets "
                                           "sync to your other computers."),
                            library, this));

    m_error = new sheet::Note(QString(), this);
    m_error->setObjectName(QStringLiteral("snippets.error"));
    m_error->setTint(sheet::orange(palette()));
    column->addWidget(m_error);
    m_recovered = new sheet::Note(QString(), this);
    m_recovered->setObjectName(QStringLiteral("snippets.recovered"));
    m_recovered->setTint(sheet::orange(palette()));
    column->addWidget(m_recovered);
    column->addStretch(1);

    SnippetStore* store = m_environment.store;
    connect(store, &SnippetStore::snippetsChanged, this, &SnippetsSettingsView::refresh);
    connect(store, &SnippetStore::libraryStateChanged, this, &SnippetsSettingsView::refresh);
    connect(store, &SnippetStore::editorRequestChanged, this, &SnippetsSettingsView::presentEditor);
    connect(m_environment.settings, &SnippetsSettings::expandsKeywordsChanged, this, &SnippetsSettingsView::refresh);
    if (m_environment.expansion)
        connect(m_environment.expansion, &KeywordExpansionController::isListeningChanged, this,
                &SnippetsSettingsView::refresh);
    refresh();
    presentEditor();
}

SnippetsSettingsView::~SnippetsSettingsView() = default;

bool SnippetsSettingsView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_table && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Delete || key->key() == Qt::Key_Backspace) && key->modifiers() == Qt::NoModifier) {
            deleteSelected();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

SnippetEditorSheet* SnippetsSettingsView::editorSheet() const
{
    return m_sheet.data();
}

bool SnippetsSettingsView::isWritable() const
{
    return m_environment.store->libraryState().isWritable();
}

std::vector<Snippet> SnippetsSettingsView::shownRows() const
{
    std::vector<Snippet> rows = SnippetSearch::libraryResults(m_environment.store->snippets(), m_query);
    for (auto order = m_sortOrder.rbegin(); order != m_sortOrder.rend(); ++order)
        rows = order->sorted(std::move(rows));
    return rows;
}

SnippetTableSelection SnippetsSettingsView::selectedSnippets() const
{
    return SnippetTableSelection::of(m_selection, shownRows());
}

QString SnippetsSettingsView::countText() const
{
    const std::size_t selected = selectedSnippets().snippets.size();
    if (selected >= 2)
        return QStringLiteral("%1 selected").arg(selected);
    const std::size_t count = m_environment.store->snippets().size();
    return count == 1 ? QStringLiteral("1 snippet") : QStringLiteral("%1 snippets").arg(count);
}

void SnippetsSettingsView::setQuery(const QString& query)
{
    m_query = query;
    if (m_search->text() != query)
        m_search->setText(query);
    refresh();
}

void SnippetsSettingsView::setSelection(const std::set<QUuid>& ids)
{
    m_selection = ids;
    refresh();
}

void SnippetsSettingsView::setSortOrder(const std::vector<SnippetTableSort>& order)
{
    m_sortOrder = order;
    refresh();
}

void SnippetsSettingsView::headerClicked(int column)
{
    const auto clicked = SnippetTableSort::Column(column);
    if (!m_sortOrder.empty() && m_sortOrder.front().column == clicked)
        m_sortOrder.front().reverse = !m_sortOrder.front().reverse;
    else
        m_sortOrder = {SnippetTableSort{clicked, false}};
    refresh();
}

void SnippetsSettingsView::tableSelectionChanged()
{
    if (m_rebuilding)
        return;
    // Rows the search hides stay selected.
    const std::vector<Snippet> rows = shownRows();
    for (const Snippet& snippet : rows)
        m_selection.erase(snippet.id);
    for (QTreeWidgetItem* item : m_table->selectedItems())
        m_selection.insert(item->data(0, idRole).toUuid());
    // The table already shows this selection: only the count and the buttons follow.
    m_keepsTable = true;
    refresh();
    m_keepsTable = false;
}

void SnippetsSettingsView::fail(const std::exception& error)
{
    m_errorMessage = snippetErrorMessage(error);
    refresh();
}

void SnippetsSettingsView::newSnippet()
{
    if (isWritable())
        m_environment.store->setEditorRequest(SnippetEditorRequest::makeNew());
}

void SnippetsSettingsView::editSelected()
{
    const SnippetTableSelection selected = selectedSnippets();
    if (isWritable() && selected.snippets.size() == 1)
        m_environment.store->setEditorRequest(SnippetEditorRequest::edit(selected.snippets.front().id));
}

void SnippetsSettingsView::deleteSelected()
{
    if (isWritable())
        deleteSnippets(selectedSnippets());
}

void SnippetsSettingsView::deleteSnippets(const SnippetTableSelection& snippets)
{
    if (snippets.isEmpty())
        return;
    if (!m_environment.confirm(snippets.deletionTitle(), snippets.deletionMessage(), QStringLiteral("Delete")))
        return;
    try {
        m_environment.store->remove(snippets.ids());
    } catch (const std::exception& error) {
        fail(error);
        return;
    }
    m_errorMessage.reset();
    for (const QUuid& id : snippets.ids())
        m_selection.erase(id);
    refresh();
}

void SnippetsSettingsView::markSensitive(bool sensitive, const std::set<QUuid>& ids)
{
    try {
        m_environment.store->setSensitive(sensitive, ids);
    } catch (const std::exception& error) {
        fail(error);
        return;
    }
    m_errorMessage.reset();
    refresh();
}

void SnippetsSettingsView::importFromAlfred()
{
    if (!isWritable())
        return;
    const std::optional<QString> path = m_environment.chooseExport();
    if (!path)
        return;
    if (path->isEmpty()) {
        m_environment.inform(QStringLiteral("Couldn\u2019t import snippets"), QStringLiteral("Vellumet couldn\u2019t read this file."));
        return;
    }
    if (m_importing)
        return;
    // An export is read and unpacked on a worker thread: a large or hostile file never holds up
    // the window; only adding what was read to the library runs here.
    m_importing = true;
    auto* watcher = new QFutureWatcher<AlfredSnippetImport::ReadOutcome>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        const AlfredSnippetImport::ReadOutcome read = watcher->result();
        watcher->deleteLater();
        m_importing = false;
        const SnippetImportAlert alert = AlfredSnippetImport::importRead(read, *m_environment.store);
        m_environment.inform(alert.title, alert.message);
    });
    watcher->setFuture(QtConcurrent::run([file = *path] {
        return AlfredSnippetImport::readFile(file, AlfredSnippetImport::standardLimits());
    }));
}

void SnippetsSettingsView::tryAgain()
{
    m_environment.store->reload();
    refresh();
}

void SnippetsSettingsView::startOver()
{
    try {
        m_environment.store->startOver();
        m_errorMessage.reset();
    } catch (const std::exception&) {
        m_errorMessage = QStringLiteral("Vellumet couldn\u2019t save your snippets.");
    }
    refresh();
}

void SnippetsSettingsView::setExpandsKeywords(bool expands)
{
    m_environment.settings->setExpandsKeywords(expands);
    if (m_environment.applyAll)
        m_environment.applyAll();
    refresh();
}

QStringList SnippetsSettingsView::contextMenuItems(const std::set<QUuid>& ids) const
{
    const SnippetTableSelection rows = SnippetTableSelection::of(ids, shownRows());
    if (!isWritable() || rows.isEmpty())
        return {};
    QStringList items;
    if (rows.snippets.size() == 1)
        items << QStringLiteral("Edit\u2026");
    if (std::any_of(rows.snippets.begin(), rows.snippets.end(), [](const Snippet& s) { return !s.isSensitive; }))
        items << QStringLiteral("Mark as Sensitive");
    if (rows.containsSensitive())
        items << QStringLiteral("Mark as Not Sensitive");
    items << QString() << QStringLiteral("Delete\u2026");
    return items;
}

void SnippetsSettingsView::showContextMenu(const QPoint& at)
{
    std::set<QUuid> ids;
    for (QTreeWidgetItem* item : m_table->selectedItems())
        ids.insert(item->data(0, idRole).toUuid());
    if (QTreeWidgetItem* under = m_table->itemAt(at); under && !under->isSelected())
        ids = {under->data(0, idRole).toUuid()};
    const QStringList items = contextMenuItems(ids);
    if (items.isEmpty())
        return;
    QMenu menu(this);
    for (const QString& title : items) {
        if (title.isEmpty()) {
            menu.addSeparator();
            continue;
        }
        menu.addAction(title, this, [this, title, ids] {
            const SnippetTableSelection rows = SnippetTableSelection::of(ids, shownRows());
            if (title == QStringLiteral("Edit\u2026") && rows.snippets.size() == 1)
                m_environment.store->setEditorRequest(SnippetEditorRequest::edit(rows.snippets.front().id));
            else if (title == QStringLiteral("Mark as Sensitive"))
                markSensitive(true, rows.ids());
            else if (title == QStringLiteral("Mark as Not Sensitive"))
                markSensitive(false, rows.ids());
            else if (title == QStringLiteral("Delete\u2026"))
                deleteSnippets(rows);
        });
    }
    menu.exec(m_table->viewport()->mapToGlobal(at));
}

void SnippetsSettingsView::presentEditor()
{
    const auto& request = m_environment.store->editorRequest();
    if (m_sheet && (!request || m_sheet->request() != *request)) {
        // Another request replaced the one the open sheet edits.
        m_sheet->done(QDialog::Rejected);
        m_sheet = nullptr;
    }
    if (!request || m_sheet)
        return;
    m_sheet = SnippetEditorSheet::present(*m_environment.store, this);
}

void SnippetsSettingsView::rebuildTable(const std::vector<Snippet>& rows)
{
    m_rebuilding = true;
    m_table->clear();
    const std::map<QUuid, QString> clashes = SnippetSearch::keywordClashes(m_environment.store->snippets());
    const QColor secondary = sheet::secondary(palette());
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(12);
    for (const Snippet& snippet : rows) {
        auto* item = new QTreeWidgetItem(m_table);
        item->setData(0, idRole, snippet.id);
        item->setSizeHint(0, QSize(0, 31));
        item->setText(0, snippet.name);
        if (snippet.isSensitive) {
            item->setIcon(0, platform::SystemSymbol::icon(QStringLiteral("lock.fill"), secondary));
            item->setToolTip(0, QStringLiteral("Sensitive: the text is kept in the keyring"));
        }
        if (snippet.keyword && !snippet.keyword->isEmpty()) {
            item->setText(1, *snippet.keyword);
            item->setFont(1, mono);
        } else if (const auto clash = clashes.find(snippet.id); clash != clashes.end()) {
            item->setText(1, clash->second);
            item->setToolTip(1, clash->second);
            item->setForeground(1, secondary);
        }
        item->setText(2, tablePreview(snippet));
        item->setForeground(2, secondary);
        item->setSelected(m_selection.count(snippet.id) > 0);
    }
    const int shown = std::clamp(int(rows.size()), 4, 12);
    m_table->setFixedHeight(shown * 31 + 34);
    if (!m_sortOrder.empty())
        m_table->header()->setSortIndicator(int(m_sortOrder.front().column),
                                            m_sortOrder.front().reverse ? Qt::DescendingOrder : Qt::AscendingOrder);
    else
        m_table->header()->setSortIndicator(-1, Qt::AscendingOrder);
    m_rebuilding = false;
}

void SnippetsSettingsView::refresh()
{
    SnippetStore& store = *m_environment.store;
    const SnippetLibraryState state = store.libraryState();
    const bool writable = state.isWritable();
    const bool readOnly = state.kind == SnippetLibraryState::Kind::readOnly;
    const bool expands = m_environment.settings->expandsKeywords();

    // Auto-expansion.
    m_expansionSwitch->setChecked(expands);
    // The rows are made anew; the old ones go once their signals are done (a row's button may
    // be what asked for this refresh).
    while (QLayoutItem* row = m_expansionRowsLayout->takeAt(0)) {
        if (QWidget* widget = row->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete row;
    }
    if (m_environment.isSnippetsOn()) {
        const std::vector<core::MacPermission> missing = m_environment.missingPermissions();
        if (expands && missing.empty() && m_environment.expansion && !m_environment.expansion->isListening()) {
            auto* row = new QWidget(m_expansionRows);
            auto* layout = new QHBoxLayout(row);
            layout->setContentsMargins(0, 0, 0, 0);
            auto* note = new sheet::Note(
                QStringLiteral("Vellumet can\u2019t hear typing yet. Key and Pointer Reading applies after Vellumet restarts."),
                row);
            note->setTint(sheet::orange(palette()));
            layout->addWidget(note, 1);
            auto* restart = new sheet::Button(QStringLiteral("Restart Vellumet"), sheet::Button::Kind::plain, row);
            restart->setObjectName(QStringLiteral("snippets.restart"));
            connect(restart, &QPushButton::clicked, this, [this] {
                if (m_environment.restart)
                    m_environment.restart();
            });
            layout->addWidget(restart);
            m_expansionRowsLayout->addWidget(row);
            row->show();
        }
        for (core::MacPermission permission : missing) {
            auto* row = new QWidget(m_expansionRows);
            auto* layout = new QHBoxLayout(row);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(12);
            if (permission == core::MacPermission::accessibility) {
                layout->addWidget(sheet::rowLabel(QStringLiteral("Expanding needs Accessibility"),
                                                  QStringLiteral("Lets Vellumet replace the keyword with the snippet. "
                                                                 "Allow it in Permissions below."),
                                                  row),
                                  1);
            } else {
                const QString name = core::title(permission);
                layout->addWidget(sheet::rowLabel(QStringLiteral("Expanding needs ") + name,
                                                  QStringLiteral("Lets Vellumet notice when you type a keyword."), row),
                                  1);
                auto* allow = new sheet::Button(QStringLiteral("Allow\u2026"), sheet::Button::Kind::plain, row);
                allow->setObjectName(QStringLiteral("snippets.allow"));
                allow->setAccessibleName(QStringLiteral("Allow ") + name + QStringLiteral(" so keywords expand"));
                allow->setEnabled(!m_environment.isRequestInFlight());
                connect(allow, &QPushButton::clicked, this, [this, permission] {
                    if (m_environment.allow)
                        m_environment.allow(permission);
                });
                layout->addWidget(allow, 0, Qt::AlignVCenter);
            }
            m_expansionRowsLayout->addWidget(row);
            row->show();
        }
    }
    m_expansionRows->setVisible(m_expansionRowsLayout->count() > 0);

    // The library.
    m_readOnlyGroup->setVisible(readOnly);
    m_count->setVisible(!readOnly);
    const std::vector<Snippet> rows = shownRows();
    m_count->setText(countText());
    m_listNote->hide();
    m_emptyState->hide();
    m_table->hide();
    if (readOnly) {
        m_listNote->setText(QStringLiteral("Your snippets show here once Vellumet can read them."));
        m_listNote->show();
    } else if (store.snippets().empty() && writable) {
        m_emptyState->show();
    } else if (rows.empty()) {
        m_listNote->setText(QStringLiteral("No matching snippets"));
        m_listNote->show();
    } else {
        if (!m_keepsTable)
            rebuildTable(rows);
        m_table->show();
    }
    const SnippetTableSelection selected = SnippetTableSelection::of(m_selection, rows);
    m_add->setEnabled(writable);
    m_remove->setEnabled(writable && !selected.isEmpty());
    m_import->setEnabled(writable);
    m_edit->setEnabled(writable && selected.snippets.size() == 1);

    m_error->setVisible(m_errorMessage.has_value());
    m_error->setText(m_errorMessage.value_or(QString()));
    const bool recovered = state.kind == SnippetLibraryState::Kind::recovered;
    m_recovered->setVisible(recovered);
    if (recovered)
        m_recovered->setText(QStringLiteral("Some saved snippets couldn\u2019t be read. Vellumet kept a copy of the file as ")
                             + state.copyName + QStringLiteral(" in the Vellumet folder\u2019s snippets folder."));
}

} // namespace vl::snippets
