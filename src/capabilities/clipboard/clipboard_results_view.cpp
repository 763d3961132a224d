#include "capabilities/clipboard/clipboard_results_view.h"

#include "framework/widgets/clear_all_button.h"
#include "capabilities/clipboard/clipboard_row_presentation.h"
#include "foundation/image_preview.h"
#include "platform/imaging/image_decoding_budget.h"
#include "platform/ui/system_symbol.h"
#include "quicksearch/views/quick_search_empty_state.h"
#include "quicksearch/views/quick_search_list_header.h"
#include "quicksearch/views/quick_search_pill_button_style.h"
#include "quicksearch/views/quick_search_row_list.h"
#include "quicksearch/views/quick_search_style.h"

#include <QAction>
#include <QFutureWatcher>
#include <QHelpEvent>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QToolTip>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace vl::clipboard {

using quicksearch::QuickSearchRowPainter;
using quicksearch::QuickSearchStyle;

namespace {

constexpr int titlePoints = 15;
constexpr int timePoints = 12;
constexpr int sourcePoints = 14;
constexpr int globePoints = 12;
constexpr int iconSize = 24;
constexpr int trailingMaximum = 360;
constexpr int leadingMinimum = 120;

QString copiedFrom(const QString& name)
{
    return QStringLiteral("Copied from ") + name;
}

// Paints a row's content through the view that knows the entries and what was read of them.
class ClipboardRowDelegate final : public quicksearch::QuickSearchRowDelegate {
public:
    ClipboardRowDelegate(quicksearch::QuickSearchRowList& list, const ClipboardResultsView& view)
        : QuickSearchRowDelegate(list)
        , m_view(view)
    {
    }

    bool helpEvent(QHelpEvent* event, QAbstractItemView* itemView, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override
    {
        if (!event || event->type() != QEvent::ToolTip || !index.isValid())
            return QuickSearchRowDelegate::helpEvent(event, itemView, option, index);
        const QString tip = m_view.toolTipAt(option.rect, index.row(), event->pos());
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(event->globalPos(), tip, itemView->viewport());
        return true;
    }

protected:
    void paintRow(QPainter& painter, const QRect& row, const QModelIndex& index, const QPalette& palette) const override
    {
        m_view.paintRow(painter, row, index.row(), palette);
    }

private:
    const ClipboardResultsView& m_view;
};

} // namespace

// ---- layout ------------------------------------------------------------------------------------------

ClipboardRowLayout ClipboardRowLayout::of(const QRect& row, const ClipboardEntry& entry,
                                          const std::optional<QString>& pixelSize)
{
    ClipboardRowLayout layout;
    layout.well = QuickSearchRowPainter::wellRect(row);
    const QRect content = QuickSearchRowPainter::contentRect(row);
    const QFontMetrics sourceMetrics(QuickSearchStyle::font(sourcePoints));
    const QFontMetrics globeMetrics(QuickSearchStyle::font(globePoints));

    // The trailing stack: [globe domain] 14 [application] 10 [icon], at most 360 wide, and first
    // to get its room; the title and time take the rest.
    layout.icon = QRect(content.right() - iconSize + 1, content.center().y() - iconSize / 2 + 1, iconSize, iconSize);
    const int globeWidth = globeMetrics.height();
    // A pixel more than the text's advance, which eliding compares with, so that a whole text fits.
    const auto advance = [&](const QString& text) { return sourceMetrics.horizontalAdvance(text) + 2; };
    const int domainIdeal = entry.sourceDomain ? globeWidth + 4 + advance(*entry.sourceDomain) : 0;
    const int appIdeal = entry.sourceApp ? advance(entry.sourceApp->name) : 0;
    const bool both = entry.sourceDomain && entry.sourceApp;
    const int sourcesIdeal = domainIdeal + appIdeal + (both ? 14 : 0);
    const int trailingIdeal = iconSize + (sourcesIdeal > 0 ? 10 + sourcesIdeal : 0);
    const int trailing = std::max(iconSize, std::min({trailingIdeal, trailingMaximum, content.width() - 14 - leadingMinimum}));
    int sources = std::max(0, trailing - iconSize - (sourcesIdeal > 0 ? 10 : 0));
    int appWidth = 0;
    int domainWidth = 0;
    if (sourcesIdeal <= sources) {
        appWidth = appIdeal;
        domainWidth = domainIdeal;
    } else if (both) {
        const int room = std::max(0, sources - 14);
        appWidth = std::min(appIdeal, std::max(room - domainIdeal, room / 2));
        domainWidth = room - appWidth;
    } else if (entry.sourceApp) {
        appWidth = sources;
    } else {
        domainWidth = sources;
    }
    const int sourcesRight = layout.icon.left() - 10;
    const int textTop = content.top();
    const int textHeight = content.height();
    if (entry.sourceApp) {
        layout.app = QRect(sourcesRight - appWidth + 1, textTop, appWidth, textHeight);
        layout.appText = sourceMetrics.elidedText(entry.sourceApp->name, Qt::ElideRight, appWidth);
    }
    if (entry.sourceDomain) {
        const int right = entry.sourceApp ? layout.app.left() - 14 : sourcesRight + 1;
        const int left = right - domainWidth;
        layout.globe = QRect(left, content.center().y() - globeWidth / 2, globeWidth, globeWidth);
        const int textLeft = left + globeWidth + 4;
        layout.domain = QRect(textLeft, textTop, std::max(0, right - textLeft), textHeight);
        layout.domainText = sourceMetrics.elidedText(*entry.sourceDomain, Qt::ElideLeft, layout.domain.width());
    }

    const int leadingRight = layout.icon.left() - (trailing - iconSize) - 14;
    const QFontMetrics titleMetrics(QuickSearchStyle::font(titlePoints));
    const QFontMetrics timeMetrics(QuickSearchStyle::font(timePoints));
    const int stack = titleMetrics.height() + 3 + timeMetrics.height();
    const int top = content.top() + (content.height() - stack) / 2;
    const int width = std::max(0, leadingRight - content.left());
    layout.title = QRect(content.left(), top, width, titleMetrics.height());
    layout.time = QRect(content.left(), top + titleMetrics.height() + 3, width, timeMetrics.height());
    layout.titleText = titleMetrics.elidedText(clipboardEntryTitle(entry, pixelSize), Qt::ElideRight, width);
    layout.timeText = timeMetrics.elidedText(formatCopiedAt(entry.capturedAt), Qt::ElideRight, width);
    return layout;
}

// ---- view --------------------------------------------------------------------------------------------

ClipboardResultsView::ClipboardResultsView(Config config, QWidget* parent)
    : QuickSearchResultsPane(parent)
    , m_config(std::move(config))
{
    setObjectName(QStringLiteral("clipboardResults"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    build();
}

ClipboardResultsView::~ClipboardResultsView() = default;

void ClipboardResultsView::build()
{
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = nullptr;
    m_list = nullptr;
    m_clear = nullptr;
    if (m_config.entries.empty()) {
        auto* empty = new quicksearch::QuickSearchEmptyState(m_config.emptyTitle, QStringLiteral("clipboard"), this);
        empty->setObjectName(QStringLiteral("clipboardEmptyState"));
        empty->setAccessibleName(m_config.emptyTitle);
        m_content = empty;
        m_layout->addWidget(empty);
        return;
    }

    auto* section = new QWidget(this);
    section->setObjectName(QStringLiteral("clipboardSection"));
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_clear = new app::ClearAllButton(m_config.clearTitle, m_config.clearMessage, m_config.entries.empty(),
                                      m_config.confirmationPresentationChanged, m_config.clear);
    m_clear->setObjectName(QStringLiteral("clipboardClearAll"));
    quicksearch::QuickSearchPillButtonStyle{quicksearch::QuickSearchPillButtonStyle::Size::compact, false, false}.apply(
        *m_clear);
    auto* header = new quicksearch::QuickSearchListHeader(QStringLiteral("Recent"), false, m_clear, section);
    header->setObjectName(QStringLiteral("clipboardListHeader"));
    column->addWidget(header);

    m_list = new quicksearch::QuickSearchRowList(section);
    m_list->setObjectName(QStringLiteral("clipboardRowList"));
    m_list->setItemDelegate(new ClipboardRowDelegate(*m_list, *this));
    m_list->setBottomContentMargin(56);
    column->addWidget(m_list, 1);
    connect(m_list, &quicksearch::QuickSearchRowList::rowClicked, this,
            [this](int row, const core::QuickSearchClick& click) {
                const ClipboardEntry* entry = entryAt(row);
                if (entry && m_config.click)
                    m_config.click(*entry, click);
            });
    connect(m_list, &quicksearch::QuickSearchRowList::rowContextMenuRequested, this,
            [this](int row, const QPoint& at) {
                const ClipboardEntry* entry = entryAt(row);
                if (!entry)
                    return;
                QMenu* menu = makeRowMenu(*entry, this);
                menu->setAttribute(Qt::WA_DeleteOnClose);
                menu->popup(at);
            });
    // The accessibility action of a row: Delete, on the selected one.
    auto* deleteAction = new QAction(QStringLiteral("Delete"), m_list);
    connect(deleteAction, &QAction::triggered, this, [this] { deleteSelected(); });
    m_list->addAction(deleteAction);

    updateRows();
    m_list->setSelection(m_config.selection);
    m_content = section;
    m_layout->addWidget(section);
}

void ClipboardResultsView::updateRows()
{
    std::vector<quicksearch::QuickSearchRowData> rows;
    rows.reserve(m_config.entries.size());
    for (int i = 0; i < int(m_config.entries.size()); ++i) {
        const ClipboardEntry& entry = m_config.entries[size_t(i)];
        quicksearch::QuickSearchRowData row;
        row.id = entry.id.toString(QUuid::WithoutBraces);
        row.title = rowTitle(i);
        const QDateTime at = entry.capturedAt.toLocalTime();
        QStringList spoken{clipboardEntryKindLabel(entry), row.title,
                           QLocale().toString(at.date(), QLocale::LongFormat) + QLatin1Char(' ')
                               + QLocale().toString(at.time(), QLocale::ShortFormat)};
        if (entry.sourceDomain)
            spoken << QStringLiteral("Website ") + *entry.sourceDomain;
        if (entry.sourceApp)
            spoken << copiedFrom(entry.sourceApp->name);
        row.accessibleName = spoken.join(QStringLiteral(", "));
        row.accessibleIdentifier = QStringLiteral("clipboard.row");
        rows.push_back(std::move(row));
    }
    m_list->setRows(std::move(rows));
}

void ClipboardResultsView::setSelection(int selection)
{
    m_config.selection = selection;
    if (m_list)
        m_list->setSelection(selection);
}

void ClipboardResultsView::setEntries(std::vector<ClipboardEntry> entries)
{
    if (entries == m_config.entries)
        return;
    const bool wasEmpty = m_config.entries.empty();
    m_config.entries = std::move(entries);
    if (wasEmpty != m_config.entries.empty() || !m_list) {
        build();
    } else {
        updateRows();
        m_clear->setEnabled(!m_config.entries.empty());
    }
    Q_EMIT rowsChanged();
}

const ClipboardEntry* ClipboardResultsView::entryAt(int row) const
{
    if (row < 0 || row >= int(m_config.entries.size()))
        return nullptr;
    return &m_config.entries[size_t(row)];
}

void ClipboardResultsView::deleteSelected()
{
    const ClipboardEntry* entry = entryAt(m_config.selection);
    if (entry && m_config.remove)
        m_config.remove(ClipboardEntry(*entry));
}

QMenu* ClipboardResultsView::makeRowMenu(const ClipboardEntry& entry, QWidget* parent) const
{
    auto* menu = new QMenu(parent);
    const auto add = [&](const QString& title, const QKeySequence& keys,
                         const std::function<void(const ClipboardEntry&)>& action) {
        QAction* item = menu->addAction(title);
        item->setShortcut(keys);
        QObject::connect(item, &QAction::triggered, menu, [action, entry] {
            if (action)
                action(entry);
        });
        return item;
    };
    add(QStringLiteral("Copy"), QKeySequence(QStringLiteral("Ctrl+C")), m_config.copy);
    add(QStringLiteral("Paste"), QKeySequence(QStringLiteral("Ctrl+V")), m_config.paste);
    if (m_config.edit && entry.isImage())
        add(QStringLiteral("Edit"), QKeySequence(QStringLiteral("Ctrl+E")), m_config.edit);
    menu->addSeparator();
    add(QStringLiteral("Delete"), QKeySequence(Qt::Key_Delete), m_config.remove);
    return menu;
}

// ---- what a row shows ------------------------------------------------------------------------------

QString ClipboardResultsView::rowTitle(int row) const
{
    const ClipboardEntry* entry = entryAt(row);
    return entry ? clipboardEntryTitle(*entry, pixelSize(row)) : QString();
}

std::optional<QImage> ClipboardResultsView::thumbnail(int row) const
{
    const ClipboardEntry* entry = entryAt(row);
    if (!entry || !entry->isImage() || !entry->mediaPath)
        return std::nullopt;
    const auto found = m_decorations.constFind(*entry->mediaPath);
    return found == m_decorations.constEnd() ? std::nullopt : found->thumbnail;
}

std::optional<QString> ClipboardResultsView::pixelSize(int row) const
{
    const ClipboardEntry* entry = entryAt(row);
    if (!entry || !entry->isImage() || entry->sourcePath || !entry->mediaPath)
        return std::nullopt;
    const auto found = m_decorations.constFind(*entry->mediaPath);
    return found == m_decorations.constEnd() ? std::nullopt : found->pixelSize;
}

void ClipboardResultsView::requestDecorations(int row) const
{
    const ClipboardEntry* entry = entryAt(row);
    if (!entry || !entry->isImage() || !entry->mediaPath)
        return;
    const QString path = *entry->mediaPath;
    Decorations& decorations = m_decorations[path];
    auto* self = const_cast<ClipboardResultsView*>(this);
    const auto repaint = [self] {
        if (self->m_list)
            self->m_list->viewport()->update();
    };
    if (!decorations.thumbnailAsked) {
        decorations.thumbnailAsked = true;
        ++m_pending;
        auto* watcher = new QFutureWatcher<std::optional<QImage>>(self);
        connect(watcher, &QFutureWatcher<std::optional<QImage>>::finished, self, [self, watcher, path, repaint] {
            self->m_decorations[path].thumbnail = watcher->result();
            --self->m_pending;
            watcher->deleteLater();
            repaint();
            Q_EMIT self->thumbnailLoaded();
        });
        watcher->setFuture(
            QtConcurrent::run(&platform::ImageDecodingBudget::backgroundThreads(),
                              [path] { return foundation::readImageThumbnail(path, thumbnailPixels); }));
    }
    if (!entry->sourcePath && !decorations.pixelSizeAsked) {
        decorations.pixelSizeAsked = true;
        ++m_pending;
        auto* watcher = new QFutureWatcher<std::optional<QString>>(self);
        connect(watcher, &QFutureWatcher<std::optional<QString>>::finished, self, [self, watcher, path, repaint] {
            self->m_decorations[path].pixelSize = watcher->result();
            --self->m_pending;
            watcher->deleteLater();
            repaint();
            Q_EMIT self->pixelSizeRead();
        });
        watcher->setFuture(QtConcurrent::run([path] { return foundation::imagePixelSize(path); }));
    }
}

void ClipboardResultsView::paintRow(QPainter& painter, const QRect& row, int index, const QPalette& palette) const
{
    const ClipboardEntry* entry = entryAt(index);
    if (!entry)
        return;
    requestDecorations(index);
    const ClipboardRowLayout layout = ClipboardRowLayout::of(row, *entry, pixelSize(index));
    const std::optional<QImage> picture = thumbnail(index);
    paintClipboardEntryPreview(painter, layout.well, *entry, picture ? &*picture : nullptr, palette);

    painter.save();
    const QColor primary = QuickSearchStyle::primary(palette);
    const QColor secondary = QuickSearchStyle::secondary(palette);
    painter.setFont(QuickSearchStyle::font(titlePoints));
    painter.setPen(primary);
    painter.drawText(layout.title, Qt::AlignLeft | Qt::AlignVCenter, layout.titleText);
    painter.setFont(QuickSearchStyle::font(timePoints));
    painter.setPen(secondary);
    painter.drawText(layout.time, Qt::AlignLeft | Qt::AlignVCenter, layout.timeText);
    painter.setFont(QuickSearchStyle::font(sourcePoints));
    if (!layout.domain.isEmpty()) {
        platform::SystemSymbol::paint(painter, QRectF(layout.globe), QStringLiteral("globe"), secondary);
        painter.drawText(layout.domain, Qt::AlignLeft | Qt::AlignVCenter, layout.domainText);
    }
    if (!layout.app.isEmpty())
        painter.drawText(layout.app, Qt::AlignLeft | Qt::AlignVCenter, layout.appText);
    if (entry->sourceApp) {
        const QIcon icon = appIcon(entry->sourceApp->bundleIdentifier);
        if (!icon.isNull()) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            icon.paint(&painter, layout.icon);
        }
    }
    painter.restore();
}

QString ClipboardResultsView::toolTipAt(const QRect& row, int index, const QPoint& point) const
{
    const ClipboardEntry* entry = entryAt(index);
    if (!entry)
        return {};
    const ClipboardRowLayout layout = ClipboardRowLayout::of(row, *entry, pixelSize(index));
    if (entry->sourceApp && (layout.app.contains(point) ||
                             (layout.icon.contains(point) && !appIcon(entry->sourceApp->bundleIdentifier).isNull())))
        return copiedFrom(entry->sourceApp->name);
    if (entry->sourceDomain && layout.domain.united(layout.globe).contains(point))
        return QStringLiteral("Copied from a page on ") + *entry->sourceDomain;
    return {};
}

} // namespace vl::clipboard
