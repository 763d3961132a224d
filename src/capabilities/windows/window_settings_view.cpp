#include "capabilities/windows/window_settings_view.h"

#include "permissions/permissions_settings_page_button.h"
#include "platform/ui/system_color.h"
#include "platform/ui/system_symbol.h"
#include "settings/plugins/capability_control.h"
#include "settings/permission_state_providing.h"
#include "settings/settings_app_model.h"
#include "settings/widgets/settings_button.h"
#include "settings/widgets/settings_group.h"
#include "settings/widgets/settings_hotkey_field.h"
#include "settings/widgets/settings_labeled_content.h"
#include "settings/widgets/settings_note.h"
#include "settings/widgets/settings_palette.h"
#include "settings/widgets/settings_row_label.h"
#include "shortcuts/moved_shortcut_note.h"
#include "shortcuts/shortcut_bindings.h"
#include "shortcuts/shortcut_owner.h"
#include "shortcuts/shortcut_recorder_state.h"
#include "shortcuts/shortcut_replacement_prompt.h"
#include "shortcuts/shortcut_settings.h"
#include "support/main_thread.h"
#include "support/precondition.h"

#include <QBoxLayout>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

#include <algorithm>

namespace vl::windows {

using settings::SettingsPalette;
using shortcuts::ShortcutOwner;
using shortcuts::WindowAction;
using A = WindowAction;

namespace {

QColor orange(const QPalette& palette)
{
    return SettingsPalette::system(platform::SystemColor::orange, palette);
}

// Two columns side by side, 28 apart and top-aligned, when the width allows; otherwise the
// first above the second, 4 apart.
class TwoColumns final : public QWidget {
public:
    TwoColumns(QWidget* first, QWidget* second, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_first(first)
        , m_second(second)
        , m_layout(new QBoxLayout(QBoxLayout::LeftToRight, this))
    {
        m_layout->setContentsMargins(0, 8, 0, 8);
        // The group may be narrower than the two columns side by side: it then stacks them.
        m_layout->setSizeConstraint(QLayout::SetNoConstraint);
        m_layout->addWidget(first, 1, Qt::AlignTop);
        m_layout->addWidget(second, 1, Qt::AlignTop);
        arrange(width());
    }

    bool isSideBySide() const { return m_layout->direction() == QBoxLayout::LeftToRight; }

    QSize minimumSizeHint() const override
    {
        const QSize first = m_first->minimumSizeHint();
        const QSize second = m_second->minimumSizeHint();
        return {std::max(first.width(), second.width()), first.height() + 4 + second.height() + 16};
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        const QSize first = m_first->sizeHint();
        const QSize second = m_second->sizeHint();
        if (fits(width))
            return std::max(first.height(), second.height()) + 16;
        return first.height() + 4 + second.height() + 16;
    }
    QSize sizeHint() const override
    {
        const QSize first = m_first->sizeHint();
        const QSize second = m_second->sizeHint();
        return {first.width() + 28 + second.width(), std::max(first.height(), second.height()) + 16};
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        arrange(event->size().width());
    }

private:
    bool fits(int width) const
    {
        return width >= m_first->minimumSizeHint().width() + 28 + m_second->minimumSizeHint().width();
    }

    void arrange(int width)
    {
        const bool fits = this->fits(width);
        const auto direction = fits ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
        if (m_layout->direction() != direction || m_layout->spacing() != (fits ? 28 : 4)) {
            m_layout->setDirection(direction);
            m_layout->setSpacing(fits ? 28 : 4);
        }
        const QSize first = m_first->sizeHint();
        const QSize second = m_second->sizeHint();
        setFixedHeight(fits ? std::max(first.height(), second.height()) + 16 : first.height() + 4 + second.height() + 16);
    }

    QWidget* m_first;
    QWidget* m_second;
    QBoxLayout* m_layout;
};

} // namespace

WindowActionPreviewView::WindowActionPreviewView(WindowAction action, QWidget* parent)
    : QWidget(parent)
    , m_action(action)
{
    setFixedSize(22, 16);
    setAccessibleName(QString());
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void WindowActionPreviewView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor secondary = SettingsPalette::secondary(palette());
    secondary.setAlphaF(secondary.alphaF() * 0.75);
    painter.setPen(QPen(secondary, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
    const auto preview = shortcuts::preview(m_action);
    if (const auto* region = std::get_if<shortcuts::WindowActionPreview::Region>(&preview.kind)) {
        const QRectF inner = QRectF(rect()).adjusted(2, 2, -2, -2);
        painter.setPen(Qt::NoPen);
        painter.setBrush(secondary);
        painter.drawRect(QRectF(inner.x() + inner.width() * region->x, inner.y() + inner.height() * region->y,
                                inner.width() * region->width, inner.height() * region->height));
    } else if (const auto* symbol = std::get_if<shortcuts::WindowActionPreview::Symbol>(&preview.kind)) {
        const QRectF box(QPointF(rect().center()) - QPointF(4.5, 4.5), QSizeF(9, 9));
        platform::SystemSymbol::paint(painter, box, symbol->name, SettingsPalette::secondary(palette()));
    }
}

const std::vector<WindowAction>& WindowSettingsView::listA()
{
    static const std::vector<WindowAction> list{A::left,      A::right,      A::centerHalf, A::top,       A::bottom,
                                                A::upperLeft, A::upperRight, A::lowerLeft,  A::lowerRight};
    return list;
}

const std::vector<WindowAction>& WindowSettingsView::listB()
{
    static const std::vector<WindowAction> list{A::maximize, A::smaller,     A::larger,         A::center,
                                                A::restore,  A::nextDisplay, A::previousDisplay};
    return list;
}

const std::vector<WindowAction>& WindowSettingsView::listC()
{
    static const std::vector<WindowAction> list{
        A::firstThird,     A::centerThird,  A::lastThird,      A::firstTwoThirds,  A::lastTwoThirds,     A::topLeftSixth,
        A::topCenterSixth, A::topRightSixth, A::bottomLeftSixth, A::bottomCenterSixth, A::bottomRightSixth};
    return list;
}

const std::vector<WindowAction>& WindowSettingsView::listD()
{
    static const std::vector<WindowAction> list{A::lastFourth, A::firstThreeFourths, A::lastThreeFourths};
    return list;
}

WindowSettingsView::WindowSettingsView(WindowSettingsServices services, QWidget* parent)
    : settings::SettingsPage(parent)
    , m_services(std::move(services))
{
    support::assertMainThread();
    VL_PRECONDITION(m_services.model && m_services.shortcutSettings && m_services.keyEvents,
                    "the window settings page needs the settings model, the shortcut settings and the key events");
    setObjectName(QStringLiteral("settings.windows"));
    setNavigationTitle(QStringLiteral("Window Manager"));
    m_recorder = new shortcuts::ShortcutRecorderState(*m_services.keyEvents, this);

    // 1. The on/off control.
    addContent(new settings::CapabilityControl(*m_services.model, core::Capability::windowManagement, {}, std::nullopt,
                                               {}, {}, this));

    // 2. Status, defaults and the restore note.
    auto* general = new settings::SettingsGroup(std::nullopt, std::nullopt, nullptr, this);
    auto* statusContent = new QWidget(general);
    auto* statusLayout = new QHBoxLayout(statusContent);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    statusLayout->setSpacing(8);
    auto* label = new QWidget(statusContent);
    auto* labelLayout = new QHBoxLayout(label);
    labelLayout->setContentsMargins(0, 0, 0, 0);
    labelLayout->setSpacing(4);
    m_statusIcon = new QLabel(label);
    m_statusText = new QLabel(label);
    m_statusText->setObjectName(QStringLiteral("settings.windows.status"));
    labelLayout->addWidget(m_statusIcon);
    labelLayout->addWidget(m_statusText);
    statusLayout->addWidget(label, 0, Qt::AlignVCenter);
    m_openPermissions = new permissions::OpenPermissionsButton(
        m_services.openSection ? m_services.openSection : [](const core::SettingsSection&) {}, statusContent);
    statusLayout->addWidget(m_openPermissions, 0, Qt::AlignVCenter);
    general->addRow(new settings::SettingsLabeledContent(
        new settings::SettingsRowLabel(
            QStringLiteral("Status"),
            QStringLiteral("Window Manager needs Accessibility access to move other apps' windows.")),
        statusContent));
    if (m_services.unavailableReason) {
        auto* reason = new settings::SettingsNote(*m_services.unavailableReason, &orange, general);
        reason->setObjectName(QStringLiteral("settings.windows.unavailable"));
        general->addRow(reason);
    }
    auto* restore = new settings::SettingsButton(QStringLiteral("Restore Defaults"));
    restore->setObjectName(QStringLiteral("settings.windows.restoreDefaults"));
    m_restore = restore;
    connect(restore, &QAbstractButton::clicked, this, &WindowSettingsView::restoreDefaults);
    general->addRow(new settings::SettingsLabeledContent(
        new settings::SettingsRowLabel(QStringLiteral("Default Shortcuts"),
                                       QStringLiteral("Reset every window shortcut to its default.")),
        restore));
    auto* noteSlot = new QWidget(general);
    m_noteSlot = new QVBoxLayout(noteSlot);
    m_noteSlot->setContentsMargins(0, 0, 0, 0);
    general->addRow(noteSlot);
    addContent(general);
    showNoteRow(false);

    // 3 and 4. The actions in two groups of two columns.
    auto* commands = new settings::SettingsGroup(QStringLiteral("Commands"), std::nullopt, nullptr, this);
    commands->addRow(new TwoColumns(makeColumn(listA()), makeColumn(listB())));
    addContent(commands);
    auto* more = new settings::SettingsGroup(std::nullopt, std::nullopt, nullptr, this);
    more->addRow(new TwoColumns(makeColumn(listC()), makeColumn(listD())));
    addContent(more);

    shortcuts::ShortcutBindings& bindings = m_services.shortcutSettings->bindings();
    connect(&bindings, &shortcuts::ShortcutBindings::windowShortcutsChanged, this, &WindowSettingsView::refresh);
    connect(&bindings, &shortcuts::ShortcutBindings::movedShortcutsChanged, this, &WindowSettingsView::refresh);
    connect(m_services.model, &settings::SettingsAppModel::changed, this, &WindowSettingsView::refresh);
    for (auto signal : {&shortcuts::ShortcutRecorderState::identifierChanged, &shortcuts::ShortcutRecorderState::errorChanged,
                        &shortcuts::ShortcutRecorderState::liveModifiersChanged,
                        &shortcuts::ShortcutRecorderState::pendingReplacementChanged})
        connect(m_recorder, signal, this, &WindowSettingsView::refresh);
    refresh();
}

WindowSettingsView::~WindowSettingsView()
{
    disconnect(m_recorder, nullptr, this, nullptr);
    m_recorder->cancel();
}

QWidget* WindowSettingsView::makeColumn(const std::vector<WindowAction>& actions)
{
    auto* column = new QWidget();
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    for (const WindowAction action : actions)
        layout->addWidget(makeEntry(action));
    layout->addStretch(1);
    return column;
}

QWidget* WindowSettingsView::makeEntry(WindowAction action)
{
    const QString raw = shortcuts::toString(action);
    auto* entry = new QWidget();
    entry->setObjectName(QStringLiteral("settings.windows.action.") + raw);
    auto* column = new QVBoxLayout(entry);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(new WindowActionPreviewView(action, entry), 0, Qt::AlignVCenter);
    auto* title = new QLabel(shortcuts::title(action), entry);
    title->setWordWrap(false);
    row->addWidget(title, 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addSpacing(12);
    auto* field = new settings::SettingsHotkeyField(
        std::nullopt, false, QString(), shortcuts::title(action), fieldWidth, [this, action] { record(action); },
        [this, action] {
            m_recorder->clearShortcut({m_services.shortcutSettings, m_services.announce}, ShortcutOwner::window(action));
        },
        entry);
    field->setObjectName(QStringLiteral("settings.windows.field.") + raw);
    row->addWidget(field, 0, Qt::AlignVCenter);
    column->addLayout(row);
    auto* notes = new QVBoxLayout();
    notes->setContentsMargins(0, 0, 0, 0);
    notes->setSpacing(4);
    column->addLayout(notes);
    m_rows.push_back({action, field, notes});
    return entry;
}

settings::SettingsHotkeyField* WindowSettingsView::field(WindowAction action) const
{
    for (const Row& row : m_rows)
        if (row.action == action)
            return row.field;
    return nullptr;
}

WindowSettingsView::Status WindowSettingsView::status() const
{
    if (!m_services.model->enabledCapabilities().contains(core::Capability::windowManagement))
        return Status::off;
    auto& permissions = m_services.model->permissions();
    const bool ready = permissions.state(core::MacPermission::accessibility) == core::PermissionAuthorizationState::granted
        && !permissions.waitsForRelaunch(core::MacPermission::accessibility);
    return ready ? Status::ready : Status::setupNeeded;
}

void WindowSettingsView::record(WindowAction action)
{
    setRestoreNote(std::nullopt);
    m_recorder->start({m_services.shortcutSettings, m_services.announce}, shortcuts::toString(action),
                      ShortcutOwner::window(action));
}

void WindowSettingsView::restoreDefaults()
{
    m_recorder->dismissPendingReplacement();
    shortcuts::ShortcutBindings& bindings = m_services.shortcutSettings->bindings();
    const auto taken = bindings.restoreWindowDefaults();
    m_services.shortcutSettings->apply();
    setRestoreNote(shortcuts::ShortcutBindings::restoreDefaultsNote(taken, bindings.movedShortcuts()));
}

void WindowSettingsView::setRestoreNote(std::optional<QString> note)
{
    if (note == m_restoreNote)
        return;
    m_restoreNote = std::move(note);
    if (m_note) {
        m_note->hide();
        m_note->deleteLater();
        m_note = nullptr;
    }
    QWidget* slot = m_noteSlot->parentWidget();
    if (m_restoreNote) {
        m_note = new settings::SettingsNote(*m_restoreNote, &orange, slot);
        m_note->setObjectName(QStringLiteral("settings.windows.restoreNote"));
        m_noteSlot->addWidget(m_note);
    }
    showNoteRow(m_restoreNote.has_value());
}

void WindowSettingsView::showNoteRow(bool shown)
{
    // The group keeps the slot in a padded holder after a divider: both go with the note.
    QWidget* holder = m_noteSlot->parentWidget()->parentWidget();
    holder->setVisible(shown);
    if (QLayout* rows = holder->parentWidget() ? holder->parentWidget()->layout() : nullptr) {
        const int index = rows->indexOf(holder);
        if (index > 0)
            if (QWidget* divider = rows->itemAt(index - 1)->widget())
                divider->setVisible(shown);
    }
}

void WindowSettingsView::refresh()
{
    const Status current = status();
    struct Look {
        const char* text;
        const char* symbol;
        std::optional<platform::SystemColor> color;
    };
    const Look look = current == Status::off ? Look{"Off", "power", std::nullopt}
        : current == Status::ready           ? Look{"Ready", "checkmark.circle.fill", platform::SystemColor::green}
                                             : Look{"Setup Needed", "exclamationmark.triangle.fill", platform::SystemColor::orange};
    const QColor color = look.color ? SettingsPalette::system(*look.color, palette()) : SettingsPalette::secondary(palette());
    m_statusText->setText(QString::fromLatin1(look.text));
    QPalette textPalette = m_statusText->palette();
    textPalette.setColor(QPalette::WindowText, color);
    m_statusText->setPalette(textPalette);
    m_statusIcon->setPixmap(platform::SystemSymbol::pixmap(QString::fromLatin1(look.symbol), 14, color, devicePixelRatioF()));
    m_openPermissions->setVisible(current == Status::setupNeeded);

    const auto& recording = m_recorder->identifier();
    m_restore->setEnabled(!recording.has_value());
    const auto bindings = m_services.shortcutSettings->bindings().windowShortcuts();
    for (Row& row : m_rows) {
        const QString raw = shortcuts::toString(row.action);
        const auto found = bindings.find(raw);
        row.field->setShortcut(found == bindings.end() ? std::nullopt : std::optional(found->second));
        const bool isRecording = recording == raw;
        row.field->setRecording(isRecording);
        row.field->setLiveModifiers(isRecording ? m_recorder->liveModifiers() : QString());
        row.field->setEnabled(!recording || isRecording);
        rebuildNotes(row);
    }
    fitFieldWidths();
}

void WindowSettingsView::fitFieldWidths()
{
    // Linux writes shortcuts out ("Super+Ctrl+Alt+←") where the design's glyphs are a few
    // characters: every field grows to the widest shortcut of the page, so none is cut short and
    // the fields stay one column.
    int width = fieldWidth;
    for (const Row& row : m_rows) {
        const QFontMetrics metrics(settings::systemFont(13, row.field->textWeight()));
        width = std::max(width, metrics.horizontalAdvance(row.field->displayText()) + fieldTextPadding);
    }
    for (const Row& row : m_rows) {
        if (row.field->width() != width)
            row.field->setFixedWidth(width);
    }
}

void WindowSettingsView::rebuildNotes(Row& row)
{
    while (QLayoutItem* item = row.notes->takeAt(0)) {
        // Later, not now: a prompt's button may be the one whose click led here.
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const QString raw = shortcuts::toString(row.action);
    QWidget* entry = row.field->parentWidget();
    if (m_recorder->identifier() == raw && m_recorder->error()) {
        auto* note = new settings::SettingsNote(*m_recorder->error(), &orange, entry);
        note->setObjectName(QStringLiteral("settings.windows.error.") + raw);
        row.notes->addWidget(note);
    }
    if (const auto& pending = m_recorder->pendingReplacement(); pending && pending->identifier == raw) {
        row.notes->addWidget(new shortcuts::ShortcutReplacementPrompt(
            *pending, [this] { m_recorder->recheckPendingReplacement(); },
            [this] { m_recorder->dismissPendingReplacement(); }, entry));
    }
    const ShortcutOwner owner = ShortcutOwner::window(row.action);
    if (const auto move = m_services.shortcutSettings->bindings().movedShortcut(owner)) {
        auto* note = new shortcuts::MovedShortcutNote(owner, *move, entry);
        note->setObjectName(QStringLiteral("settings.windows.moved.") + raw);
        row.notes->addWidget(note);
    }
}

void WindowSettingsView::hideEvent(QHideEvent* event)
{
    settings::SettingsPage::hideEvent(event);
    // A recording never outlives the page.
    m_recorder->cancel();
}

} // namespace vl::windows
