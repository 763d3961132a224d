#include "quicksearch/views/quick_search_footer.h"

#include "quicksearch/views/quick_search_keycaps.h"

#include "platform/ui/system_symbol.h"
#include "quicksearch/views/quick_search_style.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>

namespace vl::quicksearch {

namespace {

constexpr int hintSpacing = 14;
constexpr int titleToCaps = 6;
constexpr int capSpacing = 3;
constexpr int leadingPadding = 16;
constexpr int trailingPadding = 7;
constexpr int defaultSpacing = 8;

bool isChord(const QStringList& keys)
{
    static const QStringList modifiers{QStringLiteral("⌘"), QStringLiteral("⇧"), QStringLiteral("⌥"),
                                       QStringLiteral("⌃")};
    return std::any_of(keys.begin(), keys.end(), [](const QString& key) { return modifiers.contains(key); });
}

} // namespace

// ---- settings button -------------------------------------------------------------------------------

QuickSearchSettingsButton::QuickSearchSettingsButton(const QString& title, const QString& shortcut, QWidget* parent)
    : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("palette.settings"));
    setAccessibleName(title);
    setToolTip(shortcut.isEmpty() ? title : title + QStringLiteral(" (") + shortcut + QLatin1Char(')'));
    setFixedSize(38, 38);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
}

void QuickSearchSettingsButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QuickSearchStyle::paintOutlinedCapsule(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), palette());
    const QColor colour = m_hovering ? QuickSearchStyle::primary(palette()) : QuickSearchStyle::secondary(palette());
    platform::SystemSymbol::paint(painter, QRectF(10, 10, 18, 18), QStringLiteral("gearshape"), colour);
}

void QuickSearchSettingsButton::enterEvent(QEnterEvent* event)
{
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void QuickSearchSettingsButton::leaveEvent(QEvent* event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

bool QuickSearchSettingsButton::hitButton(const QPoint& position) const
{
    const QPointF offset = QPointF(position) - QRectF(rect()).center();
    return offset.x() * offset.x() + offset.y() * offset.y() <= 19.0 * 19.0;
}

// ---- hints -----------------------------------------------------------------------------------------------

QStringList QuickSearchFooterHints::capsOf(const core::QuickSearchKeyAction& action)
{
    const QStringList shown = action.shownKeys();
    if (isChord(action.keys))
        return {shown.join(QLatin1Char('+'))};
    return shown;
}

QuickSearchFooterHints::QuickSearchFooterHints(std::vector<core::QuickSearchKeyAction> navigation,
                                               app::QuickSearchFooterActions actions, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("palette.footerHints"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const auto add = [this](const core::QuickSearchKeyAction& action, bool primary) {
        m_hints.push_back({action.title, capsOf(action), primary, action.accessibilityLabel(action.title)});
    };
    for (const auto& action : navigation)
        add(action, false);
    if (actions.primary)
        add(core::QuickSearchKeyAction::primary(*actions.primary), true);
    for (const auto& action : actions.secondary)
        add(action, false);
    QStringList names;
    for (const Hint& hint : m_hints)
        names.append(hint.accessibleName);
    setAccessibleName(names.join(QStringLiteral("; ")));
    setFixedSize(sizeHint());
}

QSize QuickSearchFooterHints::sizeHint() const
{
    const QFontMetrics metrics(QuickSearchStyle::font(14, QFont::Medium));
    int width = leadingPadding + trailingPadding;
    for (size_t i = 0; i < m_hints.size(); ++i) {
        if (i > 0)
            width += hintSpacing;
        width += metrics.horizontalAdvance(m_hints[i].title) + titleToCaps;
        for (int c = 0; c < m_hints[i].caps.size(); ++c)
            width += keycapWidth(m_hints[i].caps[c]) + (c > 0 ? capSpacing : 0);
    }
    return {width, 38};
}

void QuickSearchFooterHints::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QuickSearchStyle::paintOutlinedCapsule(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), palette());
    const QFont titleFont = QuickSearchStyle::font(14, QFont::Medium);
    const QFont capFont = QuickSearchStyle::font(12, QFont::Medium);
    const QFontMetrics metrics(titleFont);
    const qreal middle = height() / 2.0;
    int x = leadingPadding;
    for (const Hint& hint : m_hints) {
        const int titleWidth = metrics.horizontalAdvance(hint.title);
        painter.setFont(titleFont);
        painter.setPen(hint.isPrimary ? QuickSearchStyle::primary(palette()) : QuickSearchStyle::secondary(palette()));
        painter.drawText(QRect(x, 0, titleWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, hint.title);
        x += titleWidth + titleToCaps;
        for (const QString& cap : hint.caps) {
            const int width = keycapWidth(cap);
            const QRectF plate(x, middle - 11, width, 22);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QuickSearchStyle::keycapFill(palette()));
            painter.drawPath(QuickSearchStyle::roundedRect(plate, 5));
            QuickSearchStyle::strokeInside(painter, plate, 5, QuickSearchStyle::outline(palette()));
            painter.setFont(capFont);
            painter.setPen(QuickSearchStyle::secondary(palette()));
            painter.drawText(plate, Qt::AlignCenter, cap);
            x += width + capSpacing;
        }
        x += hintSpacing - capSpacing;
    }
}

// ---- footer ----------------------------------------------------------------------------------------------

std::vector<core::QuickSearchKeyAction> QuickSearchFooter::navigationHints(bool isGrid, bool isBrowsingGrid,
                                                                           bool isSearchEmpty)
{
    const QString select = QStringLiteral("Select");
    const QString left = QStringLiteral("←"), right = QStringLiteral("→"), up = QStringLiteral("↑"),
                  down = QStringLiteral("↓");
    if (isGrid && isBrowsingGrid)
        return {{select, {left, right, up, down}, false}};
    std::vector<core::QuickSearchKeyAction> hints;
    if (isGrid)
        hints.push_back({select, {down}, false});
    else
        hints.push_back({select, {up, down}, false});
    if (isSearchEmpty)
        hints.push_back({QStringLiteral("Change Tab"), {left, right}, false});
    return hints;
}

QuickSearchFooter::QuickSearchFooter(QWidget* parent)
    : QWidget(parent)
    , m_settings(new QuickSearchSettingsButton(QStringLiteral("Vellumet Settings"), QStringLiteral("Ctrl+,"),
                                               parent ? parent : this))
    , m_layout(new QHBoxLayout(this))
{
    setObjectName(QStringLiteral("palette.footer"));
    // Only the settings button takes the pointer: everywhere else it reaches the rows beneath.
    // The button is therefore a sibling laid over the footer, not a child of it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_layout->setContentsMargins(10, 10, 10, 10);
    m_layout->setSpacing(defaultSpacing);
    m_layout->addSpacing(38);
    m_layout->addStretch(1);
    setFixedHeight(footerHeight);
    connect(m_settings, &QAbstractButton::clicked, this, [this] {
        if (openSettings)
            openSettings();
    });
}

void QuickSearchFooter::setContent(bool isGrid, bool isBrowsingGrid, bool isSearchEmpty,
                                   app::QuickSearchFooterActions actions)
{
    auto navigation = navigationHints(isGrid, isBrowsingGrid, isSearchEmpty);
    if (m_hints && navigation == m_navigation && actions == m_actions)
        return;
    m_navigation = std::move(navigation);
    m_actions = std::move(actions);
    m_arrangement = -1;
    arrange();
}

void QuickSearchFooter::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrange();
    placeSettingsButton();
}

void QuickSearchFooter::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    placeSettingsButton();
}

void QuickSearchFooter::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    placeSettingsButton();
    m_settings->show();
}

void QuickSearchFooter::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (m_settings->parentWidget() != this)
        m_settings->hide();
}

void QuickSearchFooter::placeSettingsButton()
{
    const QPoint origin = m_settings->parentWidget() == this ? QPoint(0, 0) : pos();
    m_settings->move(origin + QPoint(10, (height() - 38) / 2));
    m_settings->raise();
}

QuickSearchFooter::~QuickSearchFooter()
{
    if (m_settings && m_settings->parentWidget() != this)
        delete m_settings;
}

void QuickSearchFooter::arrange()
{
    // The first arrangement whose ideal width fits; the last when none does.
    const int fixed = 10 + 38 + defaultSpacing + 10;
    int chosen = 2;
    for (int arrangement = 0; arrangement < 2; ++arrangement) {
        std::vector<core::QuickSearchKeyAction> navigation(
            m_navigation.begin() + std::min<size_t>(size_t(arrangement), m_navigation.size()), m_navigation.end());
        QuickSearchFooterHints probe(navigation, m_actions);
        if (fixed + probe.sizeHint().width() <= width()) {
            chosen = arrangement;
            break;
        }
    }
    if (chosen == m_arrangement && m_hints)
        return;
    m_arrangement = chosen;
    std::vector<core::QuickSearchKeyAction> navigation;
    if (chosen < 2)
        navigation.assign(m_navigation.begin() + std::min<size_t>(size_t(chosen), m_navigation.size()),
                          m_navigation.end());
    delete m_hints;
    m_hints = new QuickSearchFooterHints(navigation, m_actions, this);
    m_layout->addWidget(m_hints, 0, Qt::AlignVCenter);
    m_hints->show();
}

} // namespace vl::quicksearch
