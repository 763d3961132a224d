#include "settings/widgets/settings_hotkey_field.h"

#include "core/keyboard_shortcut_registry.h"
#include "core/shortcut_display.h"
#include "platform/ui/system_symbol.h"
#include "settings/widgets/settings_palette.h"

#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>

namespace vl::settings {

namespace {

// The plain clear button: the "xmark.circle.fill" symbol in the secondary colour.
class ClearButton : public QAbstractButton {
public:
    explicit ClearButton(QWidget* parent)
        : QAbstractButton(parent)
    {
        setFixedSize(14, 14);
        setCursor(Qt::ArrowCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        platform::SystemSymbol::paint(painter, QRectF(rect()), QStringLiteral("xmark.circle.fill"),
                                      SettingsPalette::secondary(palette()));
    }
};

} // namespace

SettingsHotkeyField::SettingsHotkeyField(std::optional<core::ShortcutBinding> shortcut, bool isRecording,
                                         const QString& liveModifiers, const QString& title, int width,
                                         std::function<void()> record, std::function<void()> clear, QWidget* parent)
    : QAbstractButton(parent)
    , m_shortcut(std::move(shortcut))
    , m_recording(isRecording)
    , m_liveModifiers(liveModifiers)
    , m_title(title)
    , m_width(width)
    , m_record(std::move(record))
    , m_clear(std::move(clear))
    , m_clearButton(new ClearButton(this))
{
    setFixedSize(width, 28);
    setToolTip(QStringLiteral("Click, then press a new shortcut. Backspace clears it; Esc cancels."));
    setAccessibleName(QStringLiteral("Record shortcut for ") + title);
    setAttribute(Qt::WA_Hover);
    m_clearButton->setObjectName(QStringLiteral("settings.hotkey.clear"));
    m_clearButton->setToolTip(QStringLiteral("Clear shortcut"));
    m_clearButton->setAccessibleName(QStringLiteral("Clear shortcut for ") + title);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_record)
            m_record();
    });
    connect(m_clearButton, &QAbstractButton::clicked, this, [this] {
        if (m_clear)
            m_clear();
    });
    refresh();
}

void SettingsHotkeyField::setShortcut(const std::optional<core::ShortcutBinding>& shortcut)
{
    m_shortcut = shortcut;
    refresh();
}

void SettingsHotkeyField::setRecording(bool isRecording)
{
    m_recording = isRecording;
    refresh();
}

void SettingsHotkeyField::setLiveModifiers(const QString& liveModifiers)
{
    m_liveModifiers = liveModifiers;
    refresh();
}

bool SettingsHotkeyField::hasValue() const
{
    return m_recording ? !m_liveModifiers.isEmpty() : m_shortcut.has_value();
}

QString SettingsHotkeyField::displayText() const
{
    if (m_recording)
        return m_liveModifiers.isEmpty() ? QStringLiteral("Recording…")
                                         : core::ShortcutDisplay::heldModifiers(m_liveModifiers, core::ShortcutScope::global);
    // A stored name that is no shortcut shows nothing, so that a damaged binding is not passed off
    // as a working one.
    if (m_shortcut)
        return core::KeyboardShortcutRegistry::parsedShortcut(m_shortcut->displayName)
            ? core::ShortcutDisplay::text(*m_shortcut)
            : QString();
    return QStringLiteral("Record Hotkey");
}

QColor SettingsHotkeyField::borderColor() const
{
    if (m_recording)
        return SettingsPalette::primary(palette(), 0.45);
    if (!m_shortcut && m_hovering)
        return SettingsPalette::primary(palette(), 0.18);
    return Qt::transparent;
}

QColor SettingsHotkeyField::textColor() const
{
    return hasValue() ? SettingsPalette::primary(palette()) : SettingsPalette::secondary(palette());
}

QColor SettingsHotkeyField::fillColor() const
{
    return m_shortcut && !m_recording ? SettingsPalette::controlFill(palette()) : QColor(Qt::transparent);
}

QString SettingsHotkeyField::accessibilityValue() const
{
    if (m_recording)
        return QStringLiteral("Waiting for shortcut");
    if (m_shortcut)
        return core::KeyboardShortcutRegistry::parsedShortcut(m_shortcut->displayName)
            ? QStringLiteral("Shortcut ") + core::ShortcutDisplay::keys(*m_shortcut).join(QLatin1Char(' '))
            : QStringLiteral("Shortcut unavailable");
    return QStringLiteral("No shortcut assigned");
}

void SettingsHotkeyField::refresh()
{
    // Qt widgets have no separate accessibility value; the description carries it.
    setAccessibleDescription(accessibilityValue());
    m_clearButton->setVisible(m_shortcut && m_hovering && !m_recording);
    // Linux writes shortcuts out ("Super+Shift+Space"): the field grows to show its whole text,
    // never narrower than it was made.
    const int fitted = QFontMetrics(systemFont(13, textWeight())).horizontalAdvance(displayText()) + textPadding;
    if (width() < fitted)
        setFixedWidth(fitted);
    update();
}

void SettingsHotkeyField::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    m_hovering = true;
    refresh();
}

void SettingsHotkeyField::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    m_hovering = false;
    refresh();
}

void SettingsHotkeyField::resizeEvent(QResizeEvent* event)
{
    QAbstractButton::resizeEvent(event);
    // At the trailing edge, vertically centred, 7 in from the edge.
    m_clearButton->move(width() - 7 - m_clearButton->width(), (height() - m_clearButton->height()) / 2);
}

void SettingsHotkeyField::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(rect());
    QPainterPath shape;
    shape.addRoundedRect(frame, 6, 6);
    painter.fillPath(shape, fillColor());
    const QColor border = borderColor();
    if (border.alpha() > 0) {
        painter.setPen(QPen(border, 1));
        painter.drawRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), 5.5, 5.5);
    }
    QFont font = systemFont(13, textWeight());
    painter.setFont(font);
    painter.setPen(textColor());
    // 10 on the leading side, 24 on the trailing side (room for the clear button), one line.
    const QRect textRect = rect().adjusted(10, 0, -(textPadding - 10), 0);
    const QString text = QFontMetrics(font).elidedText(displayText(), Qt::ElideRight, textRect.width());
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, text);
}

} // namespace vl::settings
