#include "recording/control/views/recording_countdown_view.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace vl::recording {

void RecordingCountdownState::setRemaining(int remaining)
{
    if (m_remaining == remaining)
        return;
    m_remaining = remaining;
    Q_EMIT remainingChanged();
}

RecordingCountdownView::RecordingCountdownView(RecordingCountdownState& state, std::function<void()> cancel,
                                               QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_cancelAction(std::move(cancel))
{
    setFixedSize(side, side);
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(4);
    layout->setAlignment(Qt::AlignCenter);

    m_number = new QLabel(this);
    m_number->setObjectName(QStringLiteral("screencast.countdown"));
    QFont digits = font();
    digits.setPixelSize(64);
    digits.setWeight(QFont::DemiBold);
    digits.setStyleHint(QFont::SansSerif);
    m_number->setFont(digits);
    m_number->setAlignment(Qt::AlignCenter);
    m_number->setStyleSheet(QStringLiteral("color: white; background: transparent;"));

    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("screencast.countdown.cancel"));
    m_cancel->setFlat(true);
    m_cancel->setCursor(Qt::PointingHandCursor);
    QFont small = font();
    small.setPixelSize(12);
    small.setWeight(QFont::Medium);
    m_cancel->setFont(small);
    m_cancel->setStyleSheet(
        QStringLiteral("QPushButton { color: rgba(255,255,255,217); background: transparent; border: none; }"));
    m_cancel->setToolTip(QString());
    m_cancel->setAccessibleDescription(QStringLiteral("Stop the countdown without recording"));
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_cancelAction)
            m_cancelAction();
    });

    layout->addWidget(m_number, 0, Qt::AlignHCenter);
    layout->addWidget(m_cancel, 0, Qt::AlignHCenter);
    connect(&m_state, &RecordingCountdownState::remainingChanged, this, &RecordingCountdownView::update_);
    update_();
}

void RecordingCountdownView::update_()
{
    const QString text = QString::number(m_state.remaining());
    m_number->setText(text);
    m_number->setAccessibleName(QStringLiteral("Recording starts in ") + text);
}

void RecordingCountdownView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 28, 28);
    painter.fillPath(shape, QColor(0, 0, 0, int(0.62 * 255)));
}

} // namespace vl::recording
