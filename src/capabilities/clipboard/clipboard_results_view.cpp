#include "capabilities/clipboard/clipboard_results_view.h"

#include "app/framework/widgets/clear_all_button.h"
#include "capabilities/clipboard/clipboard_row_presentation.h"
#include "foundation/image_preview.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace vl::clipboard {

namespace {

QFont systemFont(int pixelSize, bool monospacedDigits = false)
{
    QFont font;
    font.setPixelSize(pixelSize);
    // Tabular digits need font features Qt 6.4 does not expose; a fixed-pitch hint keeps the
    // times aligned where the font has such figures.
    if (monospacedDigits)
        font.setStyleHint(QFont::System, QFont::PreferMatch);
    return font;
}

void setSecondary(QWidget* widget)
{
    QPalette palette = widget->palette();
    QColor color = palette.color(QPalette::WindowText);
    color.setAlphaF(0.6);
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

// A label that elides its text at the given side when narrower than the text.
class ElidedLabel final : public QLabel {
public:
    ElidedLabel(QString text, Qt::TextElideMode mode, QWidget* parent = nullptr)
        : QLabel(parent), m_full(std::move(text)), m_mode(mode)
    {
        setMinimumWidth(20);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        QLabel::setText(m_full);
    }
    void setFullText(const QString& text)
    {
        m_full = text;
        elide();
    }
    const QString& fullText() const { return m_full; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        elide();
    }
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(m_full) + 2, QLabel::sizeHint().height()}; }

private:
    void elide() { QLabel::setText(fontMetrics().elidedText(m_full, m_mode, width())); }
    QString m_full;
    Qt::TextElideMode m_mode;
};

class PillButtonStyle final {
public:
    static void apply(QPushButton* button)
    {
        button->setStyleSheet(QStringLiteral(
            "QPushButton { border-radius: 11px; padding: 3px 12px; background: rgba(127,127,127,0.16); "
            "font-size: 12px; border: none; } QPushButton:hover { background: rgba(127,127,127,0.26); } "
            "QPushButton:disabled { color: rgba(127,127,127,0.6); }"));
    }
};

} // namespace

ClipboardResultsView::ClipboardResultsView(Config config, QWidget* parent)
    : QWidget(parent)
    , m_config(std::move(config))
{
    setObjectName(QStringLiteral("clipboardResults"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (m_config.entries.empty()) {
        auto* empty = new QWidget(this);
        empty->setObjectName(QStringLiteral("clipboardEmptyState"));
        auto* emptyLayout = new QVBoxLayout(empty);
        emptyLayout->addStretch();
        auto* symbol = new QLabel(empty);
        const QIcon icon = QIcon::fromTheme(QStringLiteral("edit-paste"));
        if (!icon.isNull())
            symbol->setPixmap(icon.pixmap(36, 36));
        symbol->setAlignment(Qt::AlignCenter);
        emptyLayout->addWidget(symbol);
        auto* title = new QLabel(m_config.emptyTitle, empty);
        title->setObjectName(QStringLiteral("clipboardEmptyTitle"));
        title->setFont(systemFont(15));
        title->setAlignment(Qt::AlignCenter);
        setSecondary(title);
        emptyLayout->addWidget(title);
        emptyLayout->addStretch();
        layout->addWidget(empty);
        return;
    }

    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("clipboardListHeader"));
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(16, 8, 16, 6);
    auto* recent = new QLabel(QStringLiteral("Recent"), header);
    recent->setFont(systemFont(12));
    setSecondary(recent);
    headerLayout->addWidget(recent);
    headerLayout->addStretch();
    m_clear = new app::ClearAllButton(m_config.clearTitle, m_config.clearMessage, m_config.entries.empty(),
                                      m_config.confirmationPresentationChanged, m_config.clear, header);
    PillButtonStyle::apply(m_clear);
    headerLayout->addWidget(m_clear);
    layout->addWidget(header);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("clipboardRowList"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget(scroll);
    auto* listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(8, 0, 8, 8);
    listLayout->setSpacing(2);
    for (size_t i = 0; i < m_config.entries.size(); ++i) {
        auto* row = new ClipboardRow(m_config.entries[i], int(i) == m_config.selection, *this, list);
        m_rows.push_back(row);
        listLayout->addWidget(row);
    }
    listLayout->addStretch();
    scroll->setWidget(list);
    layout->addWidget(scroll, 1);
    if (m_config.selection >= 0 && m_config.selection < int(m_rows.size())) {
        ClipboardRow* selected = m_rows[size_t(m_config.selection)];
        QMetaObject::invokeMethod(
            scroll, [scroll, selected] { scroll->ensureWidgetVisible(selected, 0, 8); }, Qt::QueuedConnection);
    }
}

QMenu* ClipboardResultsView::makeRowMenu(const ClipboardEntry& entry, QWidget* parent) const
{
    auto* menu = new QMenu(parent);
    const auto add = [&](const QString& title, const QKeySequence& keys, const std::function<void(const ClipboardEntry&)>& action) {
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

// ---- the row ------------------------------------------------------------------------------------------

ClipboardRow::ClipboardRow(const ClipboardEntry& entry, bool selected, const ClipboardResultsView& view,
                           QWidget* parent)
    : QWidget(parent)
    , m_entry(entry)
    , m_selected(selected)
    , m_view(view)
{
    setObjectName(QStringLiteral("clipboardRow"));
    setMinimumHeight(52);
    setAccessibleName(clipboardEntryTitle(entry, std::nullopt));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 6, 10, 6);
    layout->setSpacing(14);
    layout->addWidget(new ClipboardEntryPreview(entry, this));

    auto* text = new QVBoxLayout();
    text->setSpacing(3);
    auto* title = new ElidedLabel(clipboardEntryTitle(entry, std::nullopt), Qt::ElideRight, this);
    title->setObjectName(QStringLiteral("clipboardEntryTitle"));
    title->setFont(systemFont(15));
    m_title = title;
    text->addWidget(title);
    auto* time = new QLabel(formatCopiedAt(entry.capturedAt), this);
    time->setObjectName(QStringLiteral("clipboardEntryTime"));
    time->setFont(systemFont(12, true));
    time->setAccessibleName(QLocale().toString(entry.capturedAt.toLocalTime(), QLocale::LongFormat));
    setSecondary(time);
    text->addWidget(time);
    layout->addLayout(text, 1);

    auto* trailing = new QHBoxLayout();
    trailing->setSpacing(10);
    auto* sources = new QHBoxLayout();
    sources->setSpacing(14);
    if (entry.sourceDomain) {
        auto* domain = new ElidedLabel(*entry.sourceDomain, Qt::ElideLeft, this);
        domain->setObjectName(QStringLiteral("clipboardSourceDomain"));
        domain->setFont(systemFont(14));
        domain->setToolTip(*entry.sourceDomain);
        setSecondary(domain);
        sources->addWidget(domain);
    }
    if (entry.sourceApp) {
        auto* app = new ElidedLabel(entry.sourceApp->name, Qt::ElideRight, this);
        app->setObjectName(QStringLiteral("clipboardSourceApp"));
        app->setFont(systemFont(14));
        app->setToolTip(QStringLiteral("Copied from ") + entry.sourceApp->name);
        app->setAccessibleName(QStringLiteral("Copied from ") + entry.sourceApp->name);
        setSecondary(app);
        sources->addWidget(app);
    }
    trailing->addLayout(sources);
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("clipboardSourceAppIcon"));
    icon->setFixedSize(24, 24);
    if (entry.sourceApp) {
        const QIcon found = appIcon(entry.sourceApp->bundleIdentifier);
        if (!found.isNull()) {
            icon->setPixmap(found.pixmap(24, 24));
            icon->setToolTip(QStringLiteral("Copied from ") + entry.sourceApp->name);
        }
    }
    trailing->addWidget(icon);
    auto* trailingBox = new QWidget(this);
    trailingBox->setLayout(trailing);
    trailingBox->setMaximumWidth(360);
    trailing->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(trailingBox, 0, Qt::AlignRight | Qt::AlignVCenter);

    if (entry.isImage() && !entry.sourcePath && entry.mediaPath) {
        auto* watcher = new QFutureWatcher<std::optional<QString>>(this);
        connect(watcher, &QFutureWatcher<std::optional<QString>>::finished, this, [this, watcher, title] {
            m_pixelSize = watcher->result();
            watcher->deleteLater();
            title->setFullText(clipboardEntryTitle(m_entry, m_pixelSize));
            Q_EMIT pixelSizeRead();
        });
        watcher->setFuture(QtConcurrent::run([path = *entry.mediaPath] { return foundation::imagePixelSize(path); }));
    }

    auto* deleteAction = new QAction(QStringLiteral("Delete"), this);
    connect(deleteAction, &QAction::triggered, this, [this] {
        if (m_view.config().remove)
            m_view.config().remove(m_entry);
    });
    addAction(deleteAction);
}

void ClipboardRow::paintEvent(QPaintEvent* event)
{
    (void)event;
    if (!m_selected)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor highlight = palette().color(QPalette::Highlight);
    highlight.setAlphaF(0.22);
    painter.setPen(Qt::NoPen);
    painter.setBrush(highlight);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

void ClipboardRow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    if (m_view.config().click)
        m_view.config().click(m_entry, core::QuickSearchClick::click(1, event->modifiers() & Qt::ControlModifier));
}

void ClipboardRow::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_view.config().click)
        m_view.config().click(m_entry, core::QuickSearchClick::doubleClick(event->modifiers() & Qt::ControlModifier));
}

void ClipboardRow::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = m_view.makeRowMenu(m_entry, this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

} // namespace vl::clipboard
