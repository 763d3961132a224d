#include "capabilities/timers/timer_alarm_card.h"

#include "capabilities/timers/system_timer_alerts.h"
#include "platform/overlay/desktop_compositing.h"
#include "platform/ui/system_color.h"
#include "platform/ui/system_symbol.h"

#include <QFont>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace vl::timers {

namespace {

constexpr double cornerRadius = 16;
constexpr int symbolWidth = 34;
constexpr int symbolPointSize = 24;

QColor orange()
{
    return platform::systemColor(platform::SystemColor::orange, true);
}

// The Quick Search pills' grey under the dark appearance the card always wears.
QColor cardFill()
{
    return QColor::fromRgbF(0.075f, 0.075f, 0.075f);
}

QFont systemFont(double pointSize, bool semibold)
{
    QFont font;
    font.setPointSizeF(pointSize);
    if (semibold)
        font.setWeight(QFont::DemiBold);
    return font;
}

// The rounded grey surface with its orange edge.
class CardSurface final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bounds = QRectF(rect());
        QPainterPath shape;
        shape.addRoundedRect(bounds, cornerRadius, cornerRadius);
        painter.fillPath(shape, cardFill());
        // Stroked inside the edge.
        constexpr double line = 1.5;
        QColor edge = orange();
        edge.setAlphaF(0.6f);
        painter.setPen(QPen(edge, line));
        painter.setBrush(Qt::NoBrush);
        const QRectF inner = bounds.adjusted(line / 2, line / 2, -line / 2, -line / 2);
        painter.drawRoundedRect(inner, cornerRadius - line / 2, cornerRadius - line / 2);
    }
};

// "Stop": white semibold text on an orange capsule, 30 high.
class CapsuleButton final : public QPushButton {
public:
    CapsuleButton(const QString& title, QColor fill, QColor text, QWidget* parent)
        : QPushButton(title, parent), m_fill(std::move(fill)), m_text(std::move(text))
    {
        setFont(systemFont(13, true));
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        const int width = fontMetrics().horizontalAdvance(title) + 2 * 16;
        setFixedSize(width, 30);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = m_fill;
        if (isDown())
            fill = fill.darker(115);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        const double radius = height() / 2.0;
        painter.drawRoundedRect(QRectF(rect()), radius, radius);
        painter.setPen(m_text);
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    QColor m_fill;
    QColor m_text;
};

} // namespace

TimerAlarmCard::TimerAlarmCard(const TimerAlarm& alarm, std::function<void()> stop, std::function<void()> repeatTimer,
                               QWidget* parent)
    : QWidget(parent), m_alarm(alarm), m_stopAction(std::move(stop)), m_repeatAction(std::move(repeatTimer))
{
    setObjectName(QStringLiteral("timerAlarm.card"));
    setAttribute(Qt::WA_TranslucentBackground);
    // The card's own texts are read from its children and from the announcement.
    setAccessibleName(QStringLiteral("Timer alarm. ") + SystemTimerAlerts::stopHint());

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(outerMargin, outerMargin, outerMargin, outerMargin);
    m_surface = new CardSurface(this);
    outer->addWidget(m_surface);
    // Without a compositor the card's window is cut to the card: a shadow would be a dark band.
    if (platform::desktopComposites()) {
        auto* shadow = new QGraphicsDropShadowEffect(m_surface);
        shadow->setColor(QColor(0, 0, 0, int(0.35 * 255)));
        shadow->setBlurRadius(14 * 2); // Qt's blur radius spans the whole blur, the card's shadow radius half of it
        shadow->setOffset(0, 6);
        m_surface->setGraphicsEffect(shadow);
    }

    auto* row = new QHBoxLayout(m_surface);
    row->setContentsMargins(16, 12, 12, 12);
    row->setSpacing(14);

    m_symbol = new QLabel(m_surface);
    m_symbol->setObjectName(QStringLiteral("timerAlarm.symbol"));
    const QString symbolName =
        alarm.rings ? QStringLiteral("bell.and.waves.left.and.right.fill") : QStringLiteral("timer");
    m_symbol->setPixmap(platform::SystemSymbol::pixmap(symbolName, symbolPointSize, orange(), devicePixelRatioF()));
    m_symbol->setFixedWidth(symbolWidth);
    m_symbol->setAlignment(Qt::AlignCenter);
    m_symbol->setAccessibleName(QString());
    m_symbol->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(m_symbol, 0, Qt::AlignVCenter);

    auto* texts = new QWidget(m_surface);
    texts->setMinimumWidth(180);
    texts->setMaximumWidth(300);
    auto* column = new QVBoxLayout(texts);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    m_title = new QLabel(alarm.title, texts);
    m_title->setObjectName(QStringLiteral("timerAlarm.title"));
    m_title->setFont(systemFont(15, true));
    m_title->setStyleSheet(QStringLiteral("color: white;"));
    m_detail = new QLabel(alarm.detail, texts);
    m_detail->setObjectName(QStringLiteral("timerAlarm.detail"));
    m_detail->setFont(systemFont(12, false));
    m_detail->setStyleSheet(QStringLiteral("color: rgba(235, 235, 245, 153);")); // secondary text, dark
    for (QLabel* label : {m_title, m_detail}) {
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(false);
        label->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
        column->addWidget(label);
    }
    row->addWidget(texts, 1, Qt::AlignVCenter);

    if (alarm.canRepeat) {
        // The panel's compact pill: light text on the pills' grey.
        m_repeat = new CapsuleButton(QStringLiteral("Repeat"), QColor::fromRgbF(0.2f, 0.2f, 0.2f), Qt::white, m_surface);
        m_repeat->setObjectName(QStringLiteral("timerAlarm.repeat"));
        m_repeat->setFont(systemFont(12, true));
        m_repeat->setFixedSize(m_repeat->fontMetrics().horizontalAdvance(QStringLiteral("Repeat")) + 2 * 12, 26);
        connect(m_repeat, &QPushButton::clicked, this, [this] {
            if (auto action = m_repeatAction)
                action();
        });
        row->addWidget(m_repeat, 0, Qt::AlignVCenter);
    }

    m_stop = new CapsuleButton(QStringLiteral("Stop"), orange(), Qt::white, m_surface);
    m_stop->setObjectName(QStringLiteral("timerAlarm.stop"));
    connect(m_stop, &QPushButton::clicked, this, [this] {
        if (auto action = m_stopAction)
            action();
    });
    row->addWidget(m_stop, 0, Qt::AlignVCenter);

    if (alarm.rings) {
        // The bell bounces for as long as the alarm rings.
        m_bounce = new QVariantAnimation(this);
        m_bounce->setDuration(900);
        m_bounce->setLoopCount(-1);
        m_bounce->setKeyValueAt(0.0, 0);
        m_bounce->setKeyValueAt(0.2, -5);
        m_bounce->setKeyValueAt(0.4, 0);
        m_bounce->setKeyValueAt(0.55, -2);
        m_bounce->setKeyValueAt(0.7, 0);
        m_bounce->setKeyValueAt(1.0, 0);
        connect(m_bounce, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            // A larger bottom margin lifts the centred symbol.
            m_symbol->setContentsMargins(0, 0, 0, -2 * value.toInt());
        });
        m_bounce->start();
    }
}

TimerAlarmCard::~TimerAlarmCard() = default;

bool TimerAlarmCard::isRingingEffectActive() const
{
    return m_bounce && m_bounce->state() == QAbstractAnimation::Running;
}

void TimerAlarmCard::paintEvent(QPaintEvent*) {}

} // namespace vl::timers
