#include "capabilities/timers/timer_tab_results.h"

#include "quicksearch/views/quick_search_empty_state.h"
#include "quicksearch/views/quick_search_list_header.h"

#include <QEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <map>

namespace vl::timers {

namespace {

QString timeText(const QDateTime& date)
{
    return QLocale().toString(date.toLocalTime().time(), QLocale::ShortFormat);
}

QString timerTitle(const TimerItem& item)
{
    return item.name ? *item.name : TimerItem::durationText(item.duration) + QStringLiteral(" timer");
}

double leftOf(const TimerItem& item, const QDateTime& now)
{
    if (const auto* running = std::get_if<TimerItem::Running>(&item.state))
        return std::max(0.0, now.msecsTo(running->endsAt) / 1000.0);
    if (const auto* paused = std::get_if<TimerItem::Paused>(&item.state))
        return paused->remaining;
    return 0;
}

const QColor runningOrange(255, 149, 0);
const QColor green(52, 199, 89);

QColor secondary(const QPalette& palette)
{
    QColor color = palette.color(QPalette::WindowText);
    color.setAlphaF(0.55f);
    return color;
}

// One drawn row: the icon or ring in a 30 × 30 frame inside the row's well, the title and second
// line, and the countdown or badge at the end.
class TimerRowView final : public QWidget {
public:
    TimerRowView(TimerTabRow row, QDateTime now, bool selected, TimerTabResults::Click click)
        : m_row(std::move(row)), m_now(std::move(now)), m_selected(selected), m_click(std::move(click))
    {
        setObjectName(m_row.id() == QStringLiteral("new") ? QStringLiteral("palette.timers.new")
                                                          : QStringLiteral("palette.timers.row"));
        setAccessibleName(TimerTabResults::spokenLabel(m_row, m_now));
        setFixedHeight(rowHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    static constexpr int rowHeight = 54;

    // The countdown, ring and second line move on with the clock; the row stays what it is.
    void setNow(const QDateTime& now)
    {
        m_now = now;
        setAccessibleName(TimerTabResults::spokenLabel(m_row, m_now));
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRect row = rect();
        if (m_selected) {
            QPainterPath path;
            path.addRoundedRect(QRectF(row).adjusted(6, 0, -6, 0), 8, 8);
            QColor fill = palette().color(QPalette::Highlight);
            fill.setAlphaF(0.22f);
            painter.fillPath(path, fill);
        }
        const QRect well(row.left() + 16, row.top() + 8, 52, 38);
        const QRect icon(well.center().x() - 15, well.center().y() - 15, 30, 30);
        paintIcon(painter, icon);

        // The end of the row, then the texts in what is left.
        int right = row.right() - 16;
        const QString countdown = TimerTabResults::countdown(m_row, m_now);
        const QString badge = TimerTabResults::badge(m_row);
        const auto* item = m_row.timer();
        const bool paused = item && std::holds_alternative<TimerItem::Paused>(item->state);
        if (!countdown.isEmpty()) {
            QFont font = this->font();
            font.setPixelSize(22);
            font.setWeight(QFont::Medium);
            painter.setFont(font);
            const int width = painter.fontMetrics().horizontalAdvance(countdown);
            painter.setPen(paused ? secondary(palette()) : palette().color(QPalette::WindowText));
            painter.drawText(QRect(right - width, row.top(), width, row.height()), Qt::AlignVCenter, countdown);
            right -= width + 10;
        }
        if (!badge.isEmpty()) {
            QFont font = this->font();
            font.setPixelSize(12);
            font.setWeight(QFont::DemiBold);
            painter.setFont(font);
            const int width = painter.fontMetrics().horizontalAdvance(badge) + 16;
            const int height = painter.fontMetrics().height() + 4;
            const QRectF capsule(right - width, row.center().y() - height / 2.0, width, height);
            const bool filled = !paused;
            const QColor colour = filled ? green : secondary(palette());
            QPainterPath path;
            path.addRoundedRect(capsule, height / 2.0, height / 2.0);
            if (filled) {
                QColor fill = colour;
                fill.setAlphaF(0.15f);
                painter.fillPath(path, fill);
            } else {
                QColor border = palette().color(QPalette::WindowText);
                border.setAlphaF(0.16f);
                painter.setPen(QPen(border, 1));
                painter.drawPath(path);
            }
            painter.setPen(colour);
            painter.drawText(capsule, Qt::AlignCenter, badge);
            right -= width + 12;
        } else if (!countdown.isEmpty()) {
            right -= 2;
        }
        const int left = well.right() + 14;
        const QRect texts(left, row.top(), std::max(0, right - left - 12), row.height());
        QFont titleFont = font();
        titleFont.setPixelSize(15);
        QFont subtitleFont = font();
        subtitleFont.setPixelSize(12);
        const auto subtitle = TimerTabResults::subtitle(m_row, m_now);
        const int titleHeight = QFontMetrics(titleFont).height();
        const int subtitleHeight = subtitle ? QFontMetrics(subtitleFont).height() + 2 : 0;
        int y = texts.center().y() - (titleHeight + subtitleHeight) / 2;
        painter.setFont(titleFont);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(QRect(texts.left(), y, texts.width(), titleHeight), Qt::AlignVCenter,
                         painter.fontMetrics().elidedText(TimerTabResults::title(m_row), Qt::ElideRight,
                                                          texts.width()));
        if (subtitle) {
            y += titleHeight + 2;
            painter.setFont(subtitleFont);
            painter.setPen(secondary(palette()));
            painter.drawText(QRect(texts.left(), y, texts.width(), subtitleHeight), Qt::AlignVCenter,
                             painter.fontMetrics().elidedText(*subtitle, Qt::ElideRight, texts.width()));
        }
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        if (m_click)
            m_click(core::QuickSearchClick::click(1, event->modifiers().testFlag(Qt::ControlModifier)), m_row);
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        if (m_click)
            m_click(core::QuickSearchClick::doubleClick(event->modifiers().testFlag(Qt::ControlModifier)), m_row);
    }

private:
    void paintIcon(QPainter& painter, const QRect& frame)
    {
        const TimerItem* item = m_row.timer();
        if (item && !std::holds_alternative<TimerItem::Finished>(item->state)) {
            // The ring: a faint track and the arc of the time left, from twelve o'clock.
            const QRectF ring = QRectF(frame).adjusted(2 + 1.75, 2 + 1.75, -2 - 1.75, -2 - 1.75);
            QColor track = palette().color(QPalette::WindowText);
            track.setAlphaF(0.08f);
            painter.setPen(QPen(track, 3.5, Qt::SolidLine, Qt::FlatCap));
            painter.drawEllipse(ring);
            const double fraction = TimerTabResults::fractionLeft(*item, m_now);
            if (fraction > 0) {
                const bool running = std::holds_alternative<TimerItem::Running>(item->state);
                painter.setPen(QPen(running ? runningOrange : secondary(palette()), 3.5, Qt::SolidLine, Qt::RoundCap));
                painter.drawArc(ring, 90 * 16, -int(std::round(fraction * 360 * 16)));
            }
            return;
        }
        // Symbols: plus (start), check (finished), exclamation (cannot start).
        QColor colour = secondary(palette());
        QString mark = QStringLiteral("!");
        bool filled = false;
        if (std::holds_alternative<TimerTabRow::Start>(m_row.kind)) {
            colour = runningOrange;
            mark = QStringLiteral("+");
        } else if (item) {
            colour = green;
            mark = QStringLiteral("✓");
            filled = true;
        }
        const QRectF circle = QRectF(frame).adjusted(3, 3, -3, -3);
        if (filled) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(colour);
            painter.drawEllipse(circle);
            painter.setPen(Qt::white);
        } else {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(colour, 2));
            painter.drawEllipse(circle);
        }
        QFont font = this->font();
        font.setPixelSize(16);
        font.setBold(true);
        painter.setFont(font);
        painter.drawText(circle, Qt::AlignCenter, mark);
        painter.setBrush(Qt::NoBrush);
    }

    TimerTabRow m_row;
    QDateTime m_now;
    bool m_selected;
    TimerTabResults::Click m_click;
};

} // namespace

// The rows of the list, of which only those near the visible part exist as widgets: a list of
// thousands of timers costs the memory and time of the few that can be seen. The list is as tall as
// all its rows and headers; the row and header widgets come and go as it scrolls.
class TimerRowWindow final : public QWidget {
public:
    TimerRowWindow(std::vector<TimerTabRow> rows, QDateTime now, int selection, TimerTabResults::Click click,
                   QScrollArea& area)
        : m_rows(std::move(rows)), m_now(std::move(now)), m_selection(selection), m_click(std::move(click)),
          m_area(area)
    {
        setObjectName(QStringLiteral("palette.timers.rows"));
        // Every header is as high as any other: one measured, never shown.
        quicksearch::QuickSearchListHeader sample(QStringLiteral("Running"), true);
        m_headerHeight = sample.sizeHint().height();
        int top = 0;
        m_tops.reserve(m_rows.size());
        for (std::size_t i = 0; i < m_rows.size(); ++i) {
            const bool header = TimerTabResults::headerTitle(m_rows[i], i > 0 ? &m_rows[i - 1] : nullptr).has_value();
            m_headerAbove.push_back(header);
            top += header ? m_headerHeight : 0;
            m_tops.push_back(top);
            top += TimerRowView::rowHeight;
        }
        m_height = top + 8;
        setMinimumHeight(m_height);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override { return {0, m_height}; }

    void setNow(const QDateTime& now)
    {
        m_now = now;
        for (auto& [index, shown] : m_shown)
            shown.row->setNow(now);
    }

    // Makes the widgets of the rows within a screen of the visible part, and drops the others.
    void placeVisible()
    {
        const int viewportHeight = std::max(1, m_area.viewport()->height());
        const int scrolled = m_area.verticalScrollBar() ? m_area.verticalScrollBar()->value() : 0;
        const int from = scrolled - viewportHeight;
        const int to = scrolled + 2 * viewportHeight;
        const auto first = std::size_t(std::upper_bound(m_tops.begin(), m_tops.end(), from) - m_tops.begin());
        const std::size_t begin = first > 0 ? first - 1 : 0;
        std::size_t end = begin;
        while (end < m_rows.size() && m_tops[end] - (m_headerAbove[end] ? m_headerHeight : 0) < to)
            ++end;
        for (auto it = m_shown.begin(); it != m_shown.end();) {
            if (it->first < begin || it->first >= end) {
                delete it->second.row;
                delete it->second.header;
                it = m_shown.erase(it);
            } else {
                ++it;
            }
        }
        for (std::size_t i = begin; i < end; ++i) {
            if (m_shown.contains(i))
                continue;
            Shown shown;
            if (m_headerAbove[i]) {
                const auto title = TimerTabResults::headerTitle(m_rows[i], i > 0 ? &m_rows[i - 1] : nullptr);
                shown.header = new quicksearch::QuickSearchListHeader(*title, true, nullptr, this);
                shown.header->setGeometry(0, m_tops[i] - m_headerHeight, width(), m_headerHeight);
                shown.header->show();
            }
            shown.row = new TimerRowView(m_rows[i], m_now, int(i) == m_selection, m_click);
            shown.row->setParent(this);
            shown.row->setGeometry(0, m_tops[i], width(), TimerRowView::rowHeight);
            shown.row->show();
            m_shown.emplace(i, shown);
        }
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        for (auto& [index, shown] : m_shown) {
            shown.row->setGeometry(0, m_tops[index], width(), TimerRowView::rowHeight);
            if (shown.header)
                shown.header->setGeometry(0, m_tops[index] - m_headerHeight, width(), m_headerHeight);
        }
        placeVisible();
    }

private:
    struct Shown {
        quicksearch::QuickSearchListHeader* header = nullptr;
        TimerRowView* row = nullptr;
    };

    std::vector<TimerTabRow> m_rows;
    // Where each row starts, below its header when it has one.
    std::vector<int> m_tops;
    std::vector<bool> m_headerAbove;
    QDateTime m_now;
    int m_selection;
    TimerTabResults::Click m_click;
    QScrollArea& m_area;
    int m_headerHeight = 0;
    int m_height = 0;
    std::map<std::size_t, Shown> m_shown;
};

TimerTabResults::TimerTabResults(TimerStore& store, std::function<bool()> isCapabilityEnabled, QString query,
                                 int selection, Click click, QWidget* parent)
    : QWidget(parent), m_store(&store), m_isCapabilityEnabled(std::move(isCapabilityEnabled)),
      m_query(std::move(query)), m_selection(selection), m_click(std::move(click)), m_tick(new QTimer(this)),
      m_box(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("palette.timers.results"));
    m_box->setContentsMargins(0, 0, 0, 0);
    m_box->setSpacing(0);
    m_tick->setInterval(1000);
    // Each second only the times move on: the rows stay, and only the shown ones redraw.
    connect(m_tick, &QTimer::timeout, this, [this] {
        if (m_rows && m_store)
            m_rows->setNow(m_store->now());
        else
            rebuild();
    });
    connect(&store, &TimerStore::itemsChanged, this, &TimerTabResults::rebuild);
    connect(&store, &TimerStore::isActiveChanged, this, &TimerTabResults::rebuild);
    rebuild();
}

bool TimerTabResults::isTicking() const
{
    return m_tick->isActive();
}

void TimerTabResults::rebuild()
{
    m_rows = nullptr;
    while (QLayoutItem* item = m_box->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto show = [this](QWidget* widget) { m_box->addWidget(widget, 1); };
    if (!m_store || !m_isCapabilityEnabled || !m_isCapabilityEnabled()) {
        m_tick->stop();
        show(new quicksearch::QuickSearchEmptyState(turnedOffTitle(), QStringLiteral("timer")));
        return;
    }
    if (!m_store->isActive()) {
        m_tick->stop();
        show(new quicksearch::QuickSearchEmptyState(inactiveTitle(), QStringLiteral("timer")));
        return;
    }
    const std::vector<TimerItem> ordered = m_store->orderedItems();
    const bool anyRunning = std::any_of(ordered.begin(), ordered.end(), [](const TimerItem& item) {
        return std::holds_alternative<TimerItem::Running>(item.state);
    });
    const QString typed = m_query.trimmed();
    if (anyRunning || !typed.isEmpty()) {
        if (!m_tick->isActive())
            m_tick->start();
    } else {
        m_tick->stop();
    }
    const std::vector<TimerTabRow> rows = TimerTabContent::rows(m_query, ordered);
    const QDateTime now = m_store->now();
    if (rows.empty()) {
        show(new quicksearch::QuickSearchEmptyState(emptyTitle(), QStringLiteral("timer")));
        return;
    }
    auto* area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidgetResizable(true);
    area->setObjectName(QStringLiteral("palette.timers.list"));
    auto* list = new TimerRowWindow(rows, now, m_selection, m_click, *area);
    m_rows = list;
    area->setWidget(list);
    connect(area->verticalScrollBar(), &QScrollBar::valueChanged, list, [list] { list->placeVisible(); });
    show(area);
    list->placeVisible();
}

QString TimerTabResults::groupTitle(const TimerTabRow& row)
{
    if (const TimerItem* item = row.timer()) {
        if (std::holds_alternative<TimerItem::Running>(item->state))
            return QStringLiteral("Running");
        if (std::holds_alternative<TimerItem::Paused>(item->state))
            return QStringLiteral("Paused");
        return QStringLiteral("Finished");
    }
    return QStringLiteral("New Timer");
}

std::optional<QString> TimerTabResults::headerTitle(const TimerTabRow& row, const TimerTabRow* before)
{
    const QString title = groupTitle(row);
    if (before && groupTitle(*before) == title)
        return std::nullopt;
    return title;
}

QString TimerTabResults::title(const TimerTabRow& row)
{
    if (const auto* start = std::get_if<TimerTabRow::Start>(&row.kind)) {
        if (start->parsed.name)
            return QStringLiteral("Start “") + *start->parsed.name + QStringLiteral("”");
        return QStringLiteral("Start ") + TimerItem::durationText(start->parsed.duration) + QStringLiteral(" timer");
    }
    if (const TimerItem* item = row.timer())
        return timerTitle(*item);
    if (std::holds_alternative<TimerTabRow::TooLong>(row.kind))
        return QStringLiteral("Timers can run up to 24 hours");
    return QStringLiteral("Type a duration, like 5m, 1h30m, or tea 25");
}

std::optional<QString> TimerTabResults::subtitle(const TimerTabRow& row, const QDateTime& now)
{
    if (const auto* start = std::get_if<TimerTabRow::Start>(&row.kind))
        return QStringLiteral("ends at ") + timeText(now.addMSecs(qint64(start->parsed.duration * 1000)));
    const TimerItem* item = row.timer();
    if (!item)
        return std::nullopt;
    const QString duration = TimerItem::durationText(item->duration);
    if (const auto* running = std::get_if<TimerItem::Running>(&item->state))
        return duration + QStringLiteral(" · ends ") + timeText(running->endsAt);
    if (std::holds_alternative<TimerItem::Paused>(item->state))
        return duration + QStringLiteral(" · paused");
    const auto& finished = std::get<TimerItem::Finished>(item->state);
    return duration + QStringLiteral(" · ended ") + TimerItem::finishedText(finished.at, now);
}

QString TimerTabResults::countdown(const TimerTabRow& row, const QDateTime& now)
{
    if (const auto* start = std::get_if<TimerTabRow::Start>(&row.kind))
        return TimerItem::countdownText(start->parsed.duration);
    const TimerItem* item = row.timer();
    if (!item || std::holds_alternative<TimerItem::Finished>(item->state))
        return {};
    return TimerItem::countdownText(leftOf(*item, now));
}

QString TimerTabResults::badge(const TimerTabRow& row)
{
    const TimerItem* item = row.timer();
    if (!item)
        return {};
    if (std::holds_alternative<TimerItem::Paused>(item->state))
        return QStringLiteral("Paused");
    if (std::holds_alternative<TimerItem::Finished>(item->state))
        return QStringLiteral("Finished");
    return {};
}

double TimerTabResults::fractionLeft(const TimerItem& item, const QDateTime& now)
{
    if (item.duration <= 0)
        return 0;
    return std::clamp(leftOf(item, now) / item.duration, 0.0, 1.0);
}

QString TimerTabResults::spokenDuration(double seconds)
{
    const qint64 total = qint64(std::ceil(std::max(0.0, seconds)));
    const qint64 hours = total / 3600;
    const qint64 minutes = total % 3600 / 60;
    const qint64 rest = total % 60;
    QStringList parts;
    const auto add = [&parts](qint64 value, const char* one, const char* many) {
        if (value > 0)
            parts.append(QString::number(value) + QLatin1Char(' ') + QLatin1String(value == 1 ? one : many));
    };
    add(hours, "hour", "hours");
    add(minutes, "minute", "minutes");
    add(rest, "second", "seconds");
    return parts.isEmpty() ? QStringLiteral("0 seconds") : parts.join(QLatin1Char(' '));
}

QString TimerTabResults::spokenLabel(const TimerTabRow& row, const QDateTime& now)
{
    if (const auto* start = std::get_if<TimerTabRow::Start>(&row.kind)) {
        return QStringLiteral("Start ") + start->parsed.name.value_or(QStringLiteral("a timer")) + QStringLiteral(", ")
            + spokenDuration(start->parsed.duration) + QStringLiteral(", ends at ")
            + timeText(now.addMSecs(qint64(start->parsed.duration * 1000)));
    }
    const TimerItem* item = row.timer();
    if (!item)
        return title(row);
    const QString name = timerTitle(*item);
    if (const auto* running = std::get_if<TimerItem::Running>(&item->state))
        return name + QStringLiteral(", running, ") + spokenDuration(leftOf(*item, now)) + QStringLiteral(" left, ends at ")
            + timeText(running->endsAt);
    if (const auto* paused = std::get_if<TimerItem::Paused>(&item->state))
        return name + QStringLiteral(", paused, ") + spokenDuration(paused->remaining) + QStringLiteral(" left");
    const auto& finished = std::get<TimerItem::Finished>(item->state);
    return name + QStringLiteral(", finished, ended ") + TimerItem::finishedText(finished.at, now);
}

} // namespace vl::timers
