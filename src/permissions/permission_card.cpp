#include "permissions/permission_card.h"

#include "permissions/permission_card_close_button.h"
#include "platform/ui/system_color.h"
#include "platform/ui/system_symbol.h"
#include "settings/widgets/settings_label.h"
#include "settings/widgets/settings_palette.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace vl::permissions {

using settings::SettingsLabel;
using settings::SettingsPalette;

namespace {

constexpr int outerPadding = 6;
constexpr qreal cornerRadius = 12;

// The row of the card, drawn in the card style.
class CardBody final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF outline = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath shape;
        shape.addRoundedRect(outline, cornerRadius, cornerRadius);
        painter.fillPath(shape, PermissionAssistantCard::cardFill(palette()));
        painter.setPen(QPen(PermissionAssistantCard::cardBorder(palette()), 1));
        painter.drawPath(shape);
    }
};

} // namespace

PermissionAssistantCard::PermissionAssistantCard(const QString& message, bool wrapsMessage, const QString& closeLabel,
                                                 std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent)
    , m_wrapsMessage(wrapsMessage)
{
    setFont(settings::systemFont(13));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(outerPadding, outerPadding, outerPadding, outerPadding);
    outer->setSpacing(0);

    m_body = new CardBody(this);
    m_body->setObjectName(QStringLiteral("permission.assistant.card"));
    outer->addWidget(m_body);
    m_row = new QHBoxLayout(m_body);
    m_row->setContentsMargins(12, 0, 12, 0);
    m_row->setSpacing(12);

    m_icon = new QLabel(m_body);
    m_icon->setFixedSize(iconSize, iconSize);
    m_icon->setPixmap(applicationIcon(iconSize));
    m_icon->setScaledContents(true);
    m_row->addWidget(m_icon, 0, Qt::AlignVCenter);

    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    column->setContentsMargins(0, 0, 0, 0);
    m_title = new SettingsLabel(QStringLiteral("Vellumet"), m_body);
    m_title->setFont(settings::systemFont(15, QFont::DemiBold));
    m_message = new SettingsLabel(QString(), m_body);
    m_message->setFont(settings::systemFont(11));
    m_message->setColorRule([](const QPalette& palette) { return SettingsPalette::secondary(palette); });
    m_message->setWordWrap(true);
    column->addStretch(1);
    column->addWidget(m_title);
    column->addWidget(m_message);
    column->addStretch(1);
    m_row->addLayout(column, 1);
    setMessage(message, wrapsMessage);

    m_close = new PermissionAssistantCloseButton(closeLabel, std::move(dismiss), this);
    m_close->raise();
    m_body->installEventFilter(this);
    m_message->installEventFilter(this);
}

void PermissionAssistantCard::fitMessageHeight()
{
    // The row lays its column out without asking the wrapped label for its height at the width
    // it got, so the label is given that height here. A wrapping message takes every line it
    // needs; any other keeps to the height the card offers.
    // Measured from the text itself: the label's own answer includes the minimum set here.
    const int width = std::max(1, m_message->contentsRect().width());
    const int needed = QFontMetrics(m_message->font())
                           .boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, m_message->text())
                           .height();
    const int offered = m_body->height() - m_title->sizeHint().height() - 3;
    const int height = m_wrapsMessage ? needed : std::min(needed, std::max(offered, QFontMetrics(m_message->font()).height()));
    if (m_message->minimumHeight() != height)
        m_message->setMinimumHeight(height);
}

bool PermissionAssistantCard::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_body && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        placeCloseButton();
    if (watched == m_message && event->type() == QEvent::Resize)
        fitMessageHeight();
    return QWidget::eventFilter(watched, event);
}

QString PermissionAssistantCard::message() const
{
    return m_message->text();
}

void PermissionAssistantCard::setMessage(const QString& message, bool wraps)
{
    m_wrapsMessage = wraps;
    m_message->setText(message);
    m_message->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    fitMessageHeight();
    m_message->updateGeometry();
    // The accessory may have changed with the message; lay the row out again at once.
    if (m_accessory)
        m_accessory->updateGeometry();
    m_row->invalidate();
    m_row->activate();
}

void PermissionAssistantCard::setAccessory(QWidget* accessory)
{
    if (m_accessory) {
        m_row->removeWidget(m_accessory);
        m_accessory->deleteLater();
    }
    m_accessory = accessory;
    if (accessory) {
        accessory->setParent(m_body);
        m_row->addWidget(accessory, 0, Qt::AlignVCenter);
        accessory->show();
    }
    m_close->raise();
}

QColor PermissionAssistantCard::cardFill(const QPalette& palette)
{
    // The control background: white in the light appearance, a dark grey in the dark one.
    QColor fill = platform::isDarkAppearance(palette) ? QColor::fromRgbF(0.12f, 0.12f, 0.12f) : QColor(Qt::white);
    fill.setAlphaF(0.78f);
    return fill;
}

QColor PermissionAssistantCard::cardBorder(const QPalette& palette)
{
    // The separator colour: the primary colour at about a tenth.
    return SettingsPalette::primary(palette, 0.1);
}

QPixmap PermissionAssistantCard::applicationIcon(int size)
{
    const QIcon icon = QApplication::windowIcon();
    if (!icon.isNull() && !icon.availableSizes().isEmpty())
        return icon.pixmap(QSize(size, size));
    return platform::SystemSymbol::pixmap(QStringLiteral("app.badge"), size, SettingsPalette::accent(QApplication::palette()));
}

void PermissionAssistantCard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeCloseButton();
}

void PermissionAssistantCard::placeCloseButton()
{
    // Over the body's top-trailing corner.
    const QRect body = m_body->geometry();
    m_close->move(body.right() + 1 - m_close->width(), body.top());
    m_close->raise();
}

} // namespace vl::permissions
