#include "capabilities/screengrabs/tab/screengrab_detail_pane.h"

#include "capabilities/screengrabs/tab/screengrab_agent_document_views.h"
#include "capabilities/screengrabs/tab/screengrab_picture.h"
#include "capabilities/screengrabs/tab/screengrab_pop_up_menu.h"
#include "capabilities/screengrabs/tab/screengrab_thumbnails.h"
#include "quicksearch/views/quick_search_action_button.h"
#include "quicksearch/views/quick_search_action_flow.h"
#include "quicksearch/views/quick_search_information.h"
#include "quicksearch/views/quick_search_pill_button_style.h"
#include "quicksearch/views/quick_search_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vl::screengrabs {

using quicksearch::QuickSearchStyle;

ScreengrabDetailButton::ScreengrabDetailButton(ScreengrabDetail::ActionButton button,
                                               std::function<void(ScreengrabAction)> run, QWidget* parent)
    : QWidget(parent)
    , m_button(std::move(button))
    , m_run(std::move(run))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(3);
    m_action = new quicksearch::QuickSearchActionButton(m_button.title, m_button.systemImage, m_button.shortcuts, this);
    m_action->setDestructive(m_button.isDestructive);
    m_action->setHelp(m_button.help);
    m_action->setEnabled(m_button.isEnabled);
    m_action->setObjectName(QStringLiteral("palette.screengrabs.detail.") + toString(m_button.action));
    const ScreengrabAction action = m_button.action;
    connect(m_action, &QPushButton::clicked, this, [this, action] {
        if (m_run)
            m_run(action);
    });
    row->addWidget(m_action);
    if (!m_button.menu.empty()) {
        m_menuButton = new QPushButton(this);
        m_menuButton->setProperty("systemImage", QStringLiteral("chevron.down"));
        quicksearch::QuickSearchPillButtonStyle{quicksearch::QuickSearchPillButtonStyle::Size::compact, false, true}
            .apply(*m_menuButton);
        m_menuButton->setToolTip(QStringLiteral("More for ") + m_button.title);
        m_menuButton->setAccessibleName(QStringLiteral("More for ") + m_button.title);
        m_menuButton->setObjectName(QStringLiteral("palette.screengrabs.detail.shareMenu"));
        m_menu = new ScreengrabPopUpMenu(m_menuButton, this);
        connect(m_menuButton, &QPushButton::clicked, this, [this] { showMenu(); });
        row->addWidget(m_menuButton);
    }
}

bool ScreengrabDetailButton::canShow(const ScreengrabDetail::ActionButton& button) const
{
    return button.action == m_button.action && button.systemImage == m_button.systemImage
        && button.shortcuts == m_button.shortcuts && button.menu.empty() == m_button.menu.empty();
}

void ScreengrabDetailButton::showButton(const ScreengrabDetail::ActionButton& button)
{
    if (button == m_button)
        return;
    m_button = button;
    m_action->setTitle(m_button.title);
    m_action->setDestructive(m_button.isDestructive);
    m_action->setHelp(m_button.help);
    m_action->setEnabled(m_button.isEnabled);
    if (m_menuButton) {
        m_menuButton->setToolTip(QStringLiteral("More for ") + m_button.title);
        m_menuButton->setAccessibleName(QStringLiteral("More for ") + m_button.title);
    }
}

QMenu* ScreengrabDetailButton::showMenu()
{
    if (!m_menu)
        return nullptr;
    return m_menu->popUpBelow(m_button.menu, m_run);
}

ScreengrabDetailHint::ScreengrabDetailHint(const QString& text, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("palette.screengrabs.detail.empty"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    m_label = new QLabel(text, this);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setWordWrap(true);
    m_label->setFont(QuickSearchStyle::font(13));
    QPalette shade = m_label->palette();
    shade.setColor(QPalette::WindowText, QuickSearchStyle::secondary(palette()));
    m_label->setPalette(shade);
    layout->addWidget(m_label);
}

ScreengrabDetailPane::ScreengrabDetailPane(Inputs inputs, QWidget* parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("palette.screengrabs.detail"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
    auto* body = new QWidget(scroll);
    body->setAutoFillBackground(false);
    // The scroll area takes the larger of the body's minimum height and its height for the
    // column's width; wrapped text would give the minimum at its narrowest, far too tall.
    body->setMinimumHeight(1);
    scroll->setWidget(body);
    m_column = new QVBoxLayout(body);
    m_column->setContentsMargins(18, 18, 18, 18);
    m_column->setSpacing(12);

    m_picture = new ScreengrabPicture(m_inputs.detail.item, m_inputs.recordings, ScreengrabThumbnails::detailPixelSize,
                                      body);
    m_picture->setFixedHeight(228);
    m_picture->setFrame(10, QuickSearchStyle::primary(palette(), 0.10), 1);
    m_picture->setAccessibleName(m_inputs.detail.item.summary());
    m_column->addWidget(m_picture);

    m_buttonRow = new QWidget(body);
    new quicksearch::QuickSearchActionFlow(6, m_buttonRow);
    m_column->addWidget(m_buttonRow);
    if (m_inputs.detail.documentRevision && m_inputs.page)
        m_read = ReadDocument{*m_inputs.detail.documentRevision, *m_inputs.page};
    m_inputs.page.reset();

    auto* nameBlock = new QVBoxLayout;
    nameBlock->setSpacing(3);
    m_name = new QLabel(body);
    m_name->setTextFormat(Qt::PlainText);
    m_name->setWordWrap(true);
    m_name->setFont(QuickSearchStyle::font(15, QFont::Medium));
    m_name->setObjectName(QStringLiteral("palette.screengrabs.detail.name"));
    m_name->setText(m_inputs.detail.item.title());
    nameBlock->addWidget(m_name);
    m_missing = new QLabel(body);
    m_missing->setObjectName(QStringLiteral("palette.screengrabs.detail.missing"));
    m_missing->setFont(QuickSearchStyle::font(12));
    m_missing->setStyleSheet(QStringLiteral("color: #ff9500;"));
    const auto note = m_inputs.detail.missingNote();
    m_missing->setText(note.value_or(QString()));
    m_missing->setVisible(note.has_value());
    nameBlock->addWidget(m_missing);
    m_column->addLayout(nameBlock);
    m_column->addStretch(1);
    rebuild();
    rebuildDocument();
}

ScreengrabDetailPane::~ScreengrabDetailPane() = default;

std::vector<ScreengrabDetailButton*> ScreengrabDetailPane::buttons() const
{
    std::vector<ScreengrabDetailButton*> found;
    for (QObject* child : m_buttonRow->children()) {
        if (auto* button = qobject_cast<ScreengrabDetailButton*>(child))
            found.push_back(button);
    }
    return found;
}

void ScreengrabDetailPane::discard(QWidget* widget)
{
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}

// The same item's state moves on its own (a share's progress, the agent document's steps): the
// widgets that still show the same thing are updated where they are, so an open menu, the keyboard
// focus and the pointer's hover stay; only what changed in kind is made anew.
void ScreengrabDetailPane::rebuild()
{
    rebuildButtons();
    rebuildAgentStatus();
    rebuildInformation();
}

void ScreengrabDetailPane::rebuildButtons()
{
    // Buttons: the visible ones for the facts at hand, in order.
    const std::vector<ScreengrabDetail::ActionButton> wanted = m_inputs.detail.visibleButtons(m_inputs.files);
    const std::vector<ScreengrabDetailButton*> shown = buttons();
    bool same = shown.size() == wanted.size();
    for (size_t i = 0; same && i < wanted.size(); ++i)
        same = shown[i]->canShow(wanted[i]);
    if (same) {
        for (size_t i = 0; i < wanted.size(); ++i)
            shown[i]->showButton(wanted[i]);
        return;
    }
    QLayout* flow = m_buttonRow->layout();
    for (ScreengrabDetailButton* button : shown) {
        flow->removeWidget(button);
        discard(button);
    }
    for (const ScreengrabDetail::ActionButton& button : wanted)
        flow->addWidget(new ScreengrabDetailButton(button, m_inputs.run, m_buttonRow));
}

void ScreengrabDetailPane::rebuildAgentStatus()
{
    // The agent status sits between the buttons and the name.
    const std::optional<AgentDocumentRow>& agent = m_inputs.detail.agent;
    if (m_shownAgent == agent && (m_agentStatus != nullptr) == agent.has_value())
        return;
    if (m_agentStatus)
        discard(m_agentStatus);
    m_agentStatus = nullptr;
    m_shownAgent = agent;
    if (agent) {
        std::function<void(ScreengrabAction)> run = m_inputs.run;
        m_agentStatus = new ScreengrabAgentStatus(*agent, [run] {
            if (run)
                run(ScreengrabAction::cancelAgent);
        }, m_picture->parentWidget());
        m_column->insertWidget(m_column->indexOf(m_buttonRow) + 1, m_agentStatus);
    }
}

void ScreengrabDetailPane::rebuildInformation()
{
    // Facts: none draws no block at all. The same titles in the same order keep their rows.
    const std::vector<ScreengrabDetail::Fact> facts = m_inputs.detail.facts(m_inputs.files);
    const auto wraps = [](const QString& value) {
        // A long value (a share link with its size and document) wraps within the column.
        return value.size() > 28;
    };
    bool sameTitles = m_information && facts.size() == m_shownFacts.size();
    for (size_t i = 0; sameTitles && i < facts.size(); ++i)
        sameTitles = facts[i].title == m_shownFacts[i].title;
    if (sameTitles) {
        for (const ScreengrabDetail::Fact& fact : facts) {
            auto* row = m_information->findChild<quicksearch::QuickSearchInformationRow*>(fact.title,
                                                                                        Qt::FindDirectChildrenOnly);
            if (!row)
                continue;
            row->valueLabel()->setWordWrap(wraps(fact.value));
            row->valueLabel()->setText(fact.value);
        }
        m_shownFacts = facts;
        return;
    }
    if (m_information)
        discard(m_information);
    m_information = nullptr;
    m_shownFacts = facts;
    if (facts.empty())
        return;
    auto* information = new quicksearch::QuickSearchInformation(m_picture->parentWidget());
    information->setObjectName(QStringLiteral("palette.screengrabs.detail.information"));
    for (const ScreengrabDetail::Fact& fact : facts) {
        auto* row = new quicksearch::QuickSearchInformationRow(fact.title, fact.value, information);
        row->setObjectName(fact.title);
        row->valueLabel()->setWordWrap(wraps(fact.value));
        information->addRow(row);
    }
    m_information = information;
    const int before = m_document ? m_column->indexOf(m_document) : m_column->count() - 1;
    m_column->insertWidget(before, information);
}

std::optional<AgentDocumentPage> ScreengrabDetailPane::shownPage() const
{
    if (!m_read || !m_inputs.detail.documentRevision || m_read->revision != *m_inputs.detail.documentRevision)
        return std::nullopt;
    return m_read->page;
}

void ScreengrabDetailPane::rebuildDocument()
{
    const std::optional<AgentDocumentPage> page = shownPage();
    if (m_document && page && m_document->text()->page() == *page)
        return; // an equal page is not laid out again
    if (m_document)
        discard(m_document);
    m_document = nullptr;
    if (page) {
        m_document = new ScreengrabAgentDocumentSection(*page, m_inputs.run, m_picture->parentWidget());
        m_document->setContentsMargins(0, 8, 0, 0);
        m_column->insertWidget(m_column->count() - 1, m_document);
    }
    Q_EMIT documentChanged();
}

void ScreengrabDetailPane::setDetail(const ScreengrabDetail& detail)
{
    if (detail == m_inputs.detail)
        return;
    const bool revisionChanged = detail.documentRevision != m_inputs.detail.documentRevision;
    m_inputs.detail = detail;
    rebuild();
    rebuildDocument();
    if (revisionChanged && m_loadedOnce)
        loadDocument();
}

void ScreengrabDetailPane::loadDocument()
{
    const quint64 generation = ++m_documentGeneration;
    const std::optional<qint64> revision = m_inputs.detail.documentRevision;
    if (!revision || !m_inputs.loadDocument) {
        m_read.reset();
        rebuildDocument();
        return;
    }
    QPointer<ScreengrabDetailPane> weak(this);
    [](QPointer<ScreengrabDetailPane> weak, std::function<QCoro::Task<std::optional<AgentDocumentPage>>()> load,
       quint64 generation, qint64 revision) -> QCoro::Task<> {
        QCoro::Task<std::optional<AgentDocumentPage>> loading = load();
        std::optional<AgentDocumentPage> page = co_await std::move(loading);
        if (!weak || weak->m_documentGeneration != generation)
            co_return;
        if (page)
            weak->m_read = ReadDocument{revision, std::move(*page)};
        else
            weak->m_read.reset();
        weak->rebuildDocument();
    }(weak, m_inputs.loadDocument, generation, *revision);
}

void ScreengrabDetailPane::setFiles(const ScreengrabFileFacts& files)
{
    if (m_inputs.files == files)
        return;
    m_inputs.files = files;
    rebuild();
    Q_EMIT filesChanged();
}

void ScreengrabDetailPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_loadedOnce) {
        m_loadedOnce = true;
        loadFiles();
        loadDocument();
    }
}

void ScreengrabDetailPane::loadFiles()
{
    if (!m_inputs.loadFiles)
        return;
    const quint64 generation = ++m_generation;
    QPointer<ScreengrabDetailPane> weak(this);
    [](QPointer<ScreengrabDetailPane> weak, std::function<QCoro::Task<ScreengrabFileFacts>()> load,
       quint64 generation) -> QCoro::Task<> {
        QCoro::Task<ScreengrabFileFacts> loading = load();
        const ScreengrabFileFacts facts = co_await std::move(loading);
        if (!weak || weak->m_generation != generation)
            co_return;
        weak->setFiles(facts);
    }(weak, m_inputs.loadFiles, generation);
}

} // namespace vl::screengrabs
