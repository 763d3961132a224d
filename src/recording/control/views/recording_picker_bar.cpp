#include "recording/control/views/recording_picker_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace vl::recording {

namespace {

// A capsule of the bar's chrome.
class PickerCapsule final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(255, 255, 255, 26), 1));
        painter.setBrush(QColor(36, 36, 38, 242));
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    }
};

const QString pickerButtonStyle = QStringLiteral(
    "QPushButton { color: white; background: transparent; border: none; border-radius: 8px; padding: 0 8px;"
    " min-height: 28px; font-size: 12px; font-weight: 500; }"
    "QPushButton:checked { background: rgba(255,255,255,36); }"
    "QPushButton:pressed { background: rgba(255,255,255,20); }"
    "QPushButton:disabled { color: rgba(255,255,255,90); }");

QFrame* pickerDivider(QWidget* parent, int height)
{
    auto* line = new QFrame(parent);
    line->setFixedSize(1, height);
    line->setStyleSheet(QStringLiteral("background: rgba(255,255,255,40);"));
    return line;
}

} // namespace

RecordingPickerBar::RecordingPickerBar(RecordingPickerModel& model, std::function<void()> confirm,
                                       std::function<void()> cancel, QString capabilityTitle, QWidget* parent)
    : QWidget(parent)
    , m_model(&model)
    , m_confirm(std::move(confirm))
    , m_cancel(std::move(cancel))
    , m_capabilityTitle(std::move(capabilityTitle))
{
    setObjectName(QStringLiteral("screencast.picker.bar"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    column->setAlignment(Qt::AlignHCenter);

    m_hint = new QLabel(this);
    m_hint->setObjectName(QStringLiteral("screencast.picker.hint"));
    m_hint->setStyleSheet(QStringLiteral("color: white; background: rgba(0,0,0,166); border-radius: 11px;"
                                         " padding: 5px 12px; font-size: 12px; font-weight: 500;"));
    column->addWidget(m_hint, 0, Qt::AlignHCenter);

    m_strip = new PickerCapsule(this);
    column->addWidget(m_strip, 0, Qt::AlignHCenter);

    m_main = new PickerCapsule(this);
    auto* row = new QHBoxLayout(m_main);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(4);
    const QString screenSymbol = model.layout().screens.size() >= 2 ? QStringLiteral("▭▭") : QStringLiteral("▭");
    const struct {
        RecordingPickerTarget target;
        QString title, symbol, help;
    } targets[] = {
        {RecordingPickerTarget::area, QStringLiteral("Area"), QStringLiteral("⬚"), QStringLiteral("Record an area you drag out")},
        {RecordingPickerTarget::window, QStringLiteral("Window"), QStringLiteral("❐"), QStringLiteral("Record one window")},
        {RecordingPickerTarget::screen, QStringLiteral("Screen"), screenSymbol, QStringLiteral("Record a whole screen")},
    };
    for (const auto& t : targets) {
        auto* b = addButton(row, QStringLiteral("screencast.picker.target.") + toString(t.target),
                            t.symbol + QStringLiteral("  ") + t.title, t.help, [this, target = t.target] {
                                if (m_model)
                                    m_model->setTarget(target);
                            });
        b->setCheckable(true);
    }
    row->addWidget(pickerDivider(m_main, 20));

    using Setter = void (RecordingPickerModel::*)(bool);
    using Getter = bool (RecordingPickerModel::*)() const;
    const struct {
        QString identifier, on, off, label;
        Getter get;
        Setter set;
    } switches[] = {
        {QStringLiteral("microphone"), QStringLiteral("🎙"), QStringLiteral("🎙"), QStringLiteral("Microphone"),
         &RecordingPickerModel::recordsMicrophone, &RecordingPickerModel::setRecordsMicrophone},
        {QStringLiteral("systemAudio"), QStringLiteral("🔊"), QStringLiteral("🔇"), QStringLiteral("Computer’s sound"),
         &RecordingPickerModel::recordsSystemAudio, &RecordingPickerModel::setRecordsSystemAudio},
        {QStringLiteral("shortcuts"), QStringLiteral("⌨"), QStringLiteral("⌨"), QStringLiteral("Shortcuts"),
         &RecordingPickerModel::showsShortcuts, &RecordingPickerModel::setShowsShortcuts},
        {QStringLiteral("clicks"), QStringLiteral("◎"), QStringLiteral("○"), QStringLiteral("Clicks"),
         &RecordingPickerModel::highlightsClicks, &RecordingPickerModel::setHighlightsClicks},
        {QStringLiteral("inputTrack"), QStringLiteral("⇢"), QStringLiteral("⇢"), QStringLiteral("Save clicks"),
         &RecordingPickerModel::savesInputTrack, &RecordingPickerModel::setSavesInputTrack},
        {QStringLiteral("vellumet"), QStringLiteral("◧"), QStringLiteral("◧"), QStringLiteral("Vellumet"),
         &RecordingPickerModel::showsVellumet, &RecordingPickerModel::setShowsVellumet},
        {QStringLiteral("controls"), QStringLiteral("▤"), QStringLiteral("▤"), QStringLiteral("Recording controls"),
         &RecordingPickerModel::showsControls, &RecordingPickerModel::setShowsControls},
    };
    for (const auto& s : switches) {
        auto* b = addButton(row, QStringLiteral("screencast.picker.") + s.identifier, s.on, {},
                            [this, get = s.get, set = s.set] {
                                if (m_model)
                                    (m_model->*set)(!(m_model->*get)());
                            });
        b->setCheckable(true);
        b->setAccessibleName(s.label);
        b->setFixedSize(30, 28);
        b->setProperty("vlOn", s.on);
        b->setProperty("vlOff", s.off);
    }
    row->addWidget(pickerDivider(m_main, 20));
    auto* record = addButton(row, QStringLiteral("screencast.picker.confirm"), QStringLiteral("●  Record"),
                             QStringLiteral("Start recording (Return)"), [this] {
                                 if (m_confirm)
                                     m_confirm();
                             });
    record->setFixedHeight(28);
    auto* close = addButton(row, QStringLiteral("screencast.picker.cancel"), QStringLiteral("✕"),
                            QStringLiteral("Close without recording (Esc)"), [this] {
                                if (m_cancel)
                                    m_cancel();
                            });
    close->setAccessibleName(QStringLiteral("Cancel"));
    close->setFixedSize(28, 28);
    column->addWidget(m_main, 0, Qt::AlignHCenter);

    connect(&model, &RecordingPickerModel::changed, this, &RecordingPickerBar::refresh);
    rebuildScreens();
    refresh();
}

QPushButton* RecordingPickerBar::addButton(QHBoxLayout* row, const QString& identifier, const QString& text,
                                           const QString& help, std::function<void()> action)
{
    auto* b = new QPushButton(text, row->parentWidget());
    b->setObjectName(identifier);
    b->setStyleSheet(pickerButtonStyle);
    b->setCursor(Qt::ArrowCursor);
    b->setFocusPolicy(Qt::NoFocus);
    if (!help.isEmpty())
        b->setToolTip(help);
    connect(b, &QPushButton::clicked, this, [action = std::move(action)] { action(); });
    row->addWidget(b);
    return b;
}

QPushButton* RecordingPickerBar::button(const QString& identifier) const
{
    return findChild<QPushButton*>(identifier);
}

void RecordingPickerBar::rebuildScreens()
{
    auto* row = new QHBoxLayout(m_strip);
    row->setContentsMargins(6, 4, 6, 4);
    row->setSpacing(4);
    const RecordingScreenLayout& layout = m_model->layout();
    for (const RecordingScreen& screen : layout.sortedScreens()) {
        const QString title = layout.displayName(screen);
        auto* chip = addButton(row, QStringLiteral("screencast.picker.screen.%1").arg(layout.screenNumber(screen)), title,
                               title, [this, id = screen.id] {
                                   if (m_model)
                                       m_model->selectScreen(id);
                               });
        chip->setCheckable(true);
        chip->setProperty("vlDisplay", screen.id);
    }
    if (layout.screens.size() >= 2) {
        row->addWidget(pickerDivider(m_strip, 18));
        auto* all = addButton(row, QStringLiteral("screencast.picker.everyScreen"), QStringLiteral("All Screens"),
                              QStringLiteral("Every screen, one file each"), [this] {
                                  if (m_model)
                                      m_model->selectAllScreens();
                              });
        all->setCheckable(true);
    }
}

void RecordingPickerBar::refresh()
{
    if (!m_model)
        return;
    RecordingPickerModel& model = *m_model;
    m_hint->setText(model.hint());
    m_strip->setVisible(model.target() == RecordingPickerTarget::screen);
    for (RecordingPickerTarget target : allRecordingPickerTargets)
        button(QStringLiteral("screencast.picker.target.") + toString(target))->setChecked(model.target() == target);
    const struct {
        const char* identifier;
        bool on;
    } states[] = {{"microphone", model.recordsMicrophone()}, {"systemAudio", model.recordsSystemAudio()},
                  {"shortcuts", model.showsShortcuts()},     {"clicks", model.highlightsClicks()},
                  {"inputTrack", model.savesInputTrack()},  {"vellumet", model.showsVellumet()},
                  {"controls", model.showsControls()}};
    for (const auto& s : states) {
        QPushButton* b = button(QStringLiteral("screencast.picker.") + QLatin1String(s.identifier));
        b->setChecked(s.on);
        b->setText(b->property(s.on ? "vlOn" : "vlOff").toString());
        b->setAccessibleDescription(s.on ? QStringLiteral("On") : QStringLiteral("Off"));
    }
    QPushButton* microphone = button(QStringLiteral("screencast.picker.microphone"));
    microphone->setEnabled(model.microphoneAvailable());
    microphone->setToolTip(model.microphoneAvailable()
                               ? QStringLiteral("Record your voice")
                               : QStringLiteral("To record your voice, connect a microphone"));
    button(QStringLiteral("screencast.picker.systemAudio"))->setToolTip(QStringLiteral("Record what your apps play"));
    button(QStringLiteral("screencast.picker.shortcuts"))->setToolTip(QStringLiteral("Show the shortcuts you press"));
    button(QStringLiteral("screencast.picker.clicks"))->setToolTip(QStringLiteral("Highlight where you click"));
    button(QStringLiteral("screencast.picker.inputTrack"))
        ->setToolTip(QStringLiteral("Save clicks and shortcuts beside the video, for editing"));
    QPushButton* vellumet = button(QStringLiteral("screencast.picker.vellumet"));
    const bool window = model.target() == RecordingPickerTarget::window;
    vellumet->setEnabled(!window);
    vellumet->setToolTip(window ? QStringLiteral("A window recording shows only its window")
                                : QStringLiteral("Show Vellumet in the video, such as Quick Search"));
    button(QStringLiteral("screencast.picker.controls"))
        ->setToolTip(QStringLiteral("Show the control bar and the drawing's tools and border in the video"));

    QPushButton* record = button(QStringLiteral("screencast.picker.confirm"));
    const bool canConfirm = model.canConfirm();
    record->setEnabled(canConfirm);
    record->setStyleSheet(pickerButtonStyle
                          + QStringLiteral("QPushButton { color: white; border-radius: 14px; padding: 0 12px;"
                                           " font-size: 13px; font-weight: 600; background: %1; }")
                                .arg(canConfirm ? QStringLiteral("rgb(255,59,48)") : QStringLiteral("rgba(128,128,128,128)")));
    for (QPushButton* chip : m_strip->findChildren<QPushButton*>()) {
        const QVariant display = chip->property("vlDisplay");
        chip->setChecked(display.isValid() ? model.selectedScreen() == display.toUInt() : !model.selectedScreen());
    }
    adjustSize();
}

} // namespace vl::recording
