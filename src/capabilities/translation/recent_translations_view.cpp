#include "capabilities/translation/recent_translations_view.h"

#include "quicksearch/views/quick_search_footer.h"
#include "quicksearch/views/quick_search_action_button.h"
#include "quicksearch/views/quick_search_detail_list.h"
#include "quicksearch/views/quick_search_information.h"
#include "quicksearch/views/quick_search_list_detail.h"
#include "quicksearch/views/quick_search_row.h"
#include "quicksearch/views/quick_search_section_header.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vl::translation {

using language::TranslationLanguages;

namespace {

QLabel* textLabel(const QString& text, int pixelSize, const QString& objectName)
{
    auto* label = new QLabel(text);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    label->setFont(font);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setObjectName(objectName);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

} // namespace

RecentTranslationDetail::RecentTranslationDetail(const TranslateTabContent::RecordDetail& detail, Actions actions,
                                                 QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("palette.translate.detail"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The action block.
    auto* block = new QWidget;
    auto* blockLayout = new QVBoxLayout(block);
    blockLayout->setContentsMargins(18, 18, 18, 12);
    blockLayout->setSpacing(8);
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    const auto addButton = [row](const QString& title, const QString& symbol, std::vector<QStringList> keys,
                                 const QString& name, std::function<void()> action) {
        auto* button = new quicksearch::QuickSearchActionButton(title, symbol, std::move(keys));
        button->setObjectName(name);
        QObject::connect(button, &QPushButton::clicked, button, [action] {
            if (action)
                action();
        });
        row->addWidget(button);
        return button;
    };
    addButton(QStringLiteral("Copy"), QStringLiteral("doc.on.doc"), {{QStringLiteral("↵")}, {QStringLiteral("⌘"), QStringLiteral("C")}},
              QStringLiteral("palette.translate.detail.copy"), actions.copy);
    addButton(QStringLiteral("Paste"), QStringLiteral("doc.on.clipboard"), {}, QStringLiteral("palette.translate.detail.paste"),
              actions.paste);
    addButton(detail.isReading ? QStringLiteral("Stop Reading") : QStringLiteral("Read Aloud"),
              detail.isReading ? QStringLiteral("stop.fill") : QStringLiteral("speaker.wave.2"), {{QStringLiteral("Space")}},
              QStringLiteral("palette.translate.detail.readAloud"), actions.readAloud);
    row->addStretch(1);
    auto* remove = addButton(QStringLiteral("Delete"), QStringLiteral("trash"), {{QStringLiteral("⌫")}},
                             QStringLiteral("palette.translate.detail.delete"), actions.remove);
    remove->setDestructive(true);
    blockLayout->addLayout(row);
    if (detail.speechProblem) {
        auto* problem = textLabel(*detail.speechProblem, 12, QStringLiteral("palette.translate.detail.speechProblem"));
        problem->setStyleSheet(QStringLiteral("color: rgb(255, 149, 0);"));
        blockLayout->addWidget(problem);
    }
    layout->addWidget(block);

    // The texts.
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The pane's own background shows through.
    scroll->viewport()->setAutoFillBackground(false);
    auto* texts = new QWidget;
    auto* textsLayout = new QVBoxLayout(texts);
    textsLayout->setContentsMargins(18, 0, 18, quicksearch::QuickSearchFooter::clearance);
    textsLayout->setSpacing(16);
    textsLayout->addWidget(textLabel(detail.record.translatedText, 20, QStringLiteral("palette.translate.detail.translation")));
    textsLayout->addWidget(new quicksearch::QuickSearchDivider);
    auto* source = new QVBoxLayout;
    source->setSpacing(6);
    source->addWidget(new quicksearch::QuickSearchSectionHeader(TranslationLanguages::displayName(detail.record.sourceLanguage)));
    source->addWidget(textLabel(detail.record.sourceText, 15, QStringLiteral("palette.translate.detail.source")));
    textsLayout->addLayout(source);
    auto* information = new quicksearch::QuickSearchInformation;
    information->setObjectName(QStringLiteral("palette.translate.detail.languages"));
    information->addRow(new quicksearch::QuickSearchInformationRow(QStringLiteral("Languages"), detail.languages));
    information->addRow(new quicksearch::QuickSearchInformationRow(QStringLiteral("Saved"), detail.saved));
    textsLayout->addWidget(information);
    textsLayout->addStretch(1);
    scroll->setWidget(texts);
    // setWidget() fills the content's background; the pane's own shows through instead.
    texts->setAutoFillBackground(false);
    layout->addWidget(scroll, 1);
}

RecentTranslationsView::RecentTranslationsView(TranslateTabContent& content, const QString& query, int selection,
                                               const app::QuickSearchContentActions& actions, Click click,
                                               QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("palette.translate.recents"));
    auto* list = new quicksearch::QuickSearchDetailList(QStringLiteral("Recent Translations"));
    std::vector<quicksearch::QuickSearchRowData> rows;
    const std::vector<TranslationRecord> records = content.recents().records();
    for (const TranslationRecord& record : records) {
        quicksearch::QuickSearchRowData row;
        row.id = record.id.toString();
        row.well = quicksearch::QuickSearchRowWell::symbol(
            content.isReading(record.id) ? QStringLiteral("speaker.wave.2.fill") : QStringLiteral("translate"));
        row.title = record.translatedText;
        row.detail = record.sourceText;
        row.note = QStringLiteral("· ") + TranslationLanguages::displayName(record.sourceLanguage) +
                   QStringLiteral(" → ") + TranslationLanguages::displayName(record.targetLanguage);
        row.accessibleIdentifier = QStringLiteral("palette.translate.recent");
        rows.push_back(std::move(row));
    }
    list->setRows(std::move(rows));
    list->setSelection(selection);
    list->click = [records, click](const core::QuickSearchClick& event, int row) {
        if (click && row >= 0 && size_t(row) < records.size())
            click(event, records[size_t(row)]);
    };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* split = new quicksearch::QuickSearchListDetail(listWidth, list, new QWidget);
    layout->addWidget(split);

    if (const auto detail = content.recordDetail(selection, query)) {
        QPointer<TranslateTabContent> weak(&content);
        const QUuid id = detail->record.id;
        RecentTranslationDetail::Actions detailActions;
        detailActions.copy = [weak, selection, query, actions] {
            if (!weak)
                return;
            if (const auto record = weak->selectedRecord(selection, query); record && actions.copy)
                actions.copy(record->translatedText);
        };
        detailActions.paste = [weak, selection, query, actions] {
            if (!weak)
                return;
            if (const auto record = weak->selectedRecord(selection, query); record && actions.paste)
                actions.paste(record->translatedText, true);
        };
        detailActions.readAloud = [weak, id] {
            if (weak)
                weak->toggleReading(id);
        };
        detailActions.remove = [selection, actions] {
            if (actions.deleteRow)
                actions.deleteRow(selection);
        };
        split->setDetail(new RecentTranslationDetail(*detail, std::move(detailActions)));
    }
}

} // namespace vl::translation
