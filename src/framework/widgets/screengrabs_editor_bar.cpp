#include "framework/widgets/screengrabs_editor_bar.h"

#include "platform/ui/system_color.h"
#include "platform/ui/system_symbol.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QStyleOptionButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vl::app {

namespace {

QColor editorBarAccent(const QWidget& widget)
{
    return platform::systemColor(platform::SystemColor::blue, widget.palette());
}

} // namespace

QString toString(ScreengrabsEditorAction::Style style)
{
    switch (style) {
    case ScreengrabsEditorAction::Style::standard:
        return QStringLiteral("standard");
    case ScreengrabsEditorAction::Style::destructive:
        return QStringLiteral("destructive");
    case ScreengrabsEditorAction::Style::prominent:
        return QStringLiteral("prominent");
    case ScreengrabsEditorAction::Style::prominentDestructive:
        break;
    }
    return QStringLiteral("prominentDestructive");
}

std::optional<ScreengrabsEditorAction::Style> editorActionStyleFromString(QStringView text)
{
    using S = ScreengrabsEditorAction::Style;
    for (const S style : {S::standard, S::destructive, S::prominent, S::prominentDestructive}) {
        if (toString(style) == text)
            return style;
    }
    return std::nullopt;
}

ScreengrabsEditorActionLabel::ScreengrabsEditorActionLabel(const QString& title, const QString& key, QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* text = new QLabel(title, this);
    layout->addWidget(text);
    m_key = new QLabel(key, this);
    QFont font = m_key->font();
    font.setPixelSize(11);
    font.setWeight(QFont::Medium);
    m_key->setFont(font);
    m_key->setAlignment(Qt::AlignCenter);
    m_key->setStyleSheet(QStringLiteral("QLabel { border: 0.75px solid palette(mid); border-radius: 4px; color: palette(dark); }"));
    // Sized from its text: 18 high, the text with 5 on each side inside the border, never
    // narrower than it is high. Left to the layout, the cap took the button's whole height and
    // lost its right end.
    m_key->setFixedSize(std::max(18, QFontMetrics(font).horizontalAdvance(key) + 12), 18);
    m_key->setAccessibleName(QString());
    layout->addWidget(m_key, 0, Qt::AlignVCenter);
}

ScreengrabsEditorActionButton::ScreengrabsEditorActionButton(ScreengrabsEditorAction action, QWidget* parent)
    : QPushButton(parent)
    , m_action(std::move(action))
{
    using S = ScreengrabsEditorAction::Style;
    setAccessibleName(m_action.title);
    setToolTip(m_action.help);
    if (m_action.identifier)
        setObjectName(*m_action.identifier);
    setEnabled(m_action.isEnabled);
    setMinimumHeight(32);
    const bool prominent = m_action.style == S::prominent || m_action.style == S::prominentDestructive;
    if (m_action.key) {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(12, 0, 12, 0);
        auto* label = new ScreengrabsEditorActionLabel(m_action.title, *m_action.key, this);
        if (prominent) {
            label->setStyleSheet(QStringLiteral("QLabel { color: white; }"));
            label->keyCap()->setStyleSheet(QStringLiteral(
                "QLabel { border: 0.75px solid rgba(255,255,255,128); border-radius: 4px; color: rgba(255,255,255,217); }"));
        }
        layout->addWidget(label, 0, Qt::AlignVCenter);
        label->ensurePolished();
        setMinimumWidth(layout->sizeHint().width());
    } else {
        setText(m_action.title);
        // The title keeps 12 on each side, as a title with its key cap does; the style's own
        // margin left a long title touching the button's edges.
        ensurePolished();
        setMinimumWidth(std::max(QPushButton::sizeHint().width(), fontMetrics().horizontalAdvance(m_action.title) + 24));
    }
    if (prominent) {
        const QColor fill = m_action.style == S::prominentDestructive
                                ? platform::systemColor(platform::SystemColor::red, palette())
                                : editorBarAccent(*this);
        QPalette p = palette();
        p.setColor(QPalette::Button, fill);
        p.setColor(QPalette::ButtonText, Qt::white);
        p.setColor(QPalette::WindowText, Qt::white);
        setPalette(p);
        setAutoFillBackground(false);
    } else if (m_action.style == S::destructive && !m_action.key) {
        QPalette p = palette();
        p.setColor(QPalette::ButtonText, platform::systemColor(platform::SystemColor::red, palette()));
        setPalette(p);
    }
    connect(this, &QPushButton::clicked, this, [this] {
        if (isEnabled() && m_action.perform)
            m_action.perform();
    });
}

void ScreengrabsEditorActionButton::paintEvent(QPaintEvent* event)
{
    using S = ScreengrabsEditorAction::Style;
    if (m_action.style != S::prominent && m_action.style != S::prominentDestructive) {
        QPushButton::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette().color(QPalette::Button);
    if (!isEnabled())
        fill.setAlphaF(0.45f);
    else if (isDown())
        fill = fill.darker(115);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 2, -1, -2), 6, 6);
    if (!m_action.key) {
        painter.setPen(Qt::white);
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
}

ScreengrabsEditorTools::ScreengrabsEditorTools(QWidget* parent)
    : QWidget(parent)
{
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(3, 3, 3, 3);
    m_layout->setSpacing(2);
}

void ScreengrabsEditorTools::addTool(QWidget* tool)
{
    m_layout->addWidget(tool);
}

void ScreengrabsEditorTools::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette().color(QPalette::Mid);
    fill.setAlphaF(0.6f * 0.35f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()), 9, 9);
}

ScreengrabsEditorToolButton::ScreengrabsEditorToolButton(QString title, QString systemImage, QString number, QString key,
                                                         std::function<void()> select, QWidget* parent)
    : QPushButton(parent)
    , m_title(std::move(title))
    , m_systemImage(std::move(systemImage))
    , m_number(std::move(number))
{
    setFixedSize(58, 44);
    setFlat(true);
    setAccessibleName(m_title);
    setToolTip(tr("%1 (%2 or %3)").arg(m_title, m_number, key.toUpper()));
    setObjectName(QStringLiteral("editorTool.") + m_title);
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QPushButton::clicked, this, [select = std::move(select)] {
        if (select)
            select();
    });
}

void ScreengrabsEditorToolButton::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    setAccessibleDescription(selected ? QStringLiteral("selected") : QString());
    update();
}

void ScreengrabsEditorToolButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = editorBarAccent(*this);
    const QColor primary = m_selected ? QColor(Qt::white) : palette().color(QPalette::WindowText);
    QColor secondary = palette().color(QPalette::PlaceholderText);
    if (m_selected) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(accent);
        painter.drawRoundedRect(QRectF(rect()), 7, 7);
    }
    // The symbol, 15 points in an 18-point box, and the title under it.
    const QRectF symbol(0, 5, width(), 18);
    platform::SystemSymbol::paint(painter, symbol.adjusted((width() - 16) / 2.0, 1, -(width() - 16) / 2.0, -1),
                                  m_systemImage, primary);
    QFont caption = font();
    caption.setPixelSize(10);
    painter.setFont(caption);
    painter.setPen(primary);
    painter.drawText(QRectF(0, 25, width(), 16), Qt::AlignHCenter | Qt::AlignTop, m_title);
    // The number badge in the top-trailing corner.
    const QRectF badge(width() - 3 - 13, 3, 13, 13);
    QColor border = m_selected ? QColor(255, 255, 255, 128) : secondary;
    if (!m_selected)
        border.setAlphaF(0.5f);
    painter.setPen(QPen(border, 0.75));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(badge.adjusted(0.375, 0.375, -0.375, -0.375), 3, 3);
    QFont small = font();
    small.setPixelSize(9);
    small.setWeight(QFont::DemiBold);
    painter.setFont(small);
    painter.setPen(m_selected ? QColor(255, 255, 255, 217) : secondary);
    painter.drawText(badge, Qt::AlignCenter, m_number);
}

ScreengrabsEditorBar::ScreengrabsEditorBar(QWidget* tools, QWidget* accessories, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("screengrabsEditorBar"));
    setFixedHeight(barHeight);
    setAutoFillBackground(false);
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(12, 0, 12, 0);
    m_layout->setSpacing(14);
    if (tools)
        m_layout->addWidget(tools, 0, Qt::AlignVCenter);
    m_layout->addStretch(1);
    if (accessories)
        m_layout->addWidget(accessories, 0, Qt::AlignVCenter);
    const auto symbolButton = [this](const QString& symbol, const QString& name, const QString& help) {
        auto* button = new QPushButton(this);
        button->setIcon(platform::SystemSymbol::icon(symbol, palette().color(QPalette::ButtonText)));
        button->setAccessibleName(name);
        button->setToolTip(help);
        button->setObjectName(QStringLiteral("screengrabsEditorBar.") + name.toLower());
        button->setMinimumSize(36, 32);
        return button;
    };
    m_undo = symbolButton(QStringLiteral("arrow.uturn.backward"), tr("Undo"), tr("Undo (Ctrl+Z)"));
    m_redo = symbolButton(QStringLiteral("arrow.uturn.forward"), tr("Redo"), tr("Redo (Ctrl+Shift+Z)"));
    connect(m_undo, &QPushButton::clicked, this, [this] {
        if (m_history && m_history->canUndo && m_history->undo)
            m_history->undo();
    });
    connect(m_redo, &QPushButton::clicked, this, [this] {
        if (m_history && m_history->canRedo && m_history->redo)
            m_history->redo();
    });
    m_layout->addWidget(m_undo, 0, Qt::AlignVCenter);
    m_layout->addWidget(m_redo, 0, Qt::AlignVCenter);
    m_question = new QLabel(this);
    QFont questionFont = m_question->font();
    questionFont.setPixelSize(13);
    questionFont.setWeight(QFont::DemiBold);
    m_question->setFont(questionFont);
    m_question->setWordWrap(false);
    m_layout->addWidget(m_question, 0, Qt::AlignVCenter);
    m_actions = new QWidget(this);
    m_actionsLayout = new QHBoxLayout(m_actions);
    m_actionsLayout->setContentsMargins(0, 0, 0, 0);
    m_actionsLayout->setSpacing(14);
    m_layout->addWidget(m_actions, 0, Qt::AlignVCenter);
    m_return = new QShortcut(QKeySequence(Qt::Key_Return), this, nullptr, nullptr, Qt::WindowShortcut);
    m_enter = new QShortcut(QKeySequence(Qt::Key_Enter), this, nullptr, nullptr, Qt::WindowShortcut);
    connect(m_return, &QShortcut::activated, this, &ScreengrabsEditorBar::triggerDefault);
    connect(m_enter, &QShortcut::activated, this, &ScreengrabsEditorBar::triggerDefault);
    setContent(std::nullopt, std::nullopt, {});
}

void ScreengrabsEditorBar::setContent(std::optional<ScreengrabsEditorHistory> history, std::optional<QString> question,
                                      std::vector<ScreengrabsEditorAction> actions)
{
    m_history = std::move(history);
    m_undo->setVisible(m_history.has_value());
    m_redo->setVisible(m_history.has_value());
    m_undo->setEnabled(m_history && m_history->canUndo);
    m_redo->setEnabled(m_history && m_history->canRedo);
    m_question->setVisible(question.has_value());
    m_question->setText(question.value_or(QString()));
    while (QLayoutItem* item = m_actionsLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    bool hasDefault = false;
    for (ScreengrabsEditorAction& action : actions) {
        hasDefault = hasDefault || action.isDefault;
        m_actionsLayout->addWidget(new ScreengrabsEditorActionButton(std::move(action), m_actions));
    }
    m_return->setEnabled(hasDefault);
    m_enter->setEnabled(hasDefault);
}

std::vector<ScreengrabsEditorActionButton*> ScreengrabsEditorBar::actionButtons() const
{
    std::vector<ScreengrabsEditorActionButton*> buttons;
    for (int i = 0; i < m_actionsLayout->count(); ++i) {
        if (auto* button = qobject_cast<ScreengrabsEditorActionButton*>(m_actionsLayout->itemAt(i)->widget()))
            buttons.push_back(button);
    }
    return buttons;
}

void ScreengrabsEditorBar::triggerDefault()
{
    for (ScreengrabsEditorActionButton* button : actionButtons()) {
        if (button->action().isDefault) {
            if (button->isEnabled() && button->action().perform)
                button->action().perform();
            return;
        }
    }
}

void ScreengrabsEditorBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
}

} // namespace vl::app
