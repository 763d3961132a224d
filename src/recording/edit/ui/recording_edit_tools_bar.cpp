#include "recording/edit/ui/recording_edit_tools_bar.h"

#include "framework/widgets/screengrabs_editor_bar.h"
#include "platform/ui/system_symbol.h"
#include "recording/edit/recording_duration_text.h"
#include "recording/edit/recording_overlay_geometry.h"
#include "recording/edit/ui/recording_blur_lanes.h"
#include "recording/edit/ui/recording_review_model.h"

#include <QButtonGroup>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>

namespace vl::recording {

namespace {

QFont toolsBarFont(double points, bool semibold = false)
{
    QFont font;
    // Points of the design are device-independent pixels here.
    font.setPointSizeF(points * 0.75);
    if (semibold)
        font.setWeight(QFont::DemiBold);
    return font;
}

QPushButton* optionButton(QWidget* parent, const QString& text, const QString& symbol, bool showsText,
                          const QString& identifier, const QString& accessible, const QString& help)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(identifier);
    button->setAccessibleName(accessible);
    button->setToolTip(help);
    if (showsText && !text.isEmpty())
        button->setText(text);
    else
        button->setIcon(platform::SystemSymbol::icon(symbol, parent->palette().color(QPalette::ButtonText)));
    return button;
}

// A segmented control: checkable buttons side by side, one checked.
QWidget* segmented(QWidget* parent, const QString& identifier, const QString& accessible, const QString& help,
                   const QStringList& titles, int checked, const std::function<void(int)>& choose)
{
    auto* box = new QWidget(parent);
    box->setObjectName(identifier);
    box->setAccessibleName(accessible);
    box->setToolTip(help);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* group = new QButtonGroup(box);
    for (int i = 0; i < titles.size(); ++i) {
        auto* segment = new QPushButton(titles[i], box);
        segment->setCheckable(true);
        segment->setChecked(i == checked);
        segment->setObjectName(identifier + QLatin1Char('.') + titles[i]);
        group->addButton(segment, i);
        layout->addWidget(segment);
    }
    QObject::connect(group, &QButtonGroup::idClicked, box, [choose](int id) { choose(id); });
    return box;
}

QLabel* optionLabel(QWidget* parent, const QString& title)
{
    auto* label = new QLabel(title, parent);
    label->setFont(toolsBarFont(12));
    label->setStyleSheet(QStringLiteral("color: palette(placeholder-text);"));
    return label;
}

} // namespace

RecordingEditToolsBar::RecordingEditToolsBar(RecordingReviewModeling& model, QWidget* parent)
    : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("screencast.review.editTools"));
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(14);
    // The form that fits is chosen by width; the wide form must not hold the bar open.
    m_row->setSizeConstraint(QLayout::SetNoConstraint);
    for (size_t i = 0; i < allEditTools.size(); ++i) {
        const RecordingEditTool tool = allEditTools[i];
        auto* button = new app::ScreengrabsEditorToolButton(title(tool), symbolName(tool), QString::number(number(tool)),
                                                            keyLetter(tool), [this, tool] { m_model.toggleTool(tool); }, this);
        button->setObjectName(accessibilityIdentifier(tool));
        button->setToolTip(QStringLiteral("%1 (%2 or %3)").arg(title(tool)).arg(number(tool)).arg(keyLetter(tool).toUpper()));
        m_tools[i] = button;
        m_row->addWidget(button);
    }
    m_row->addStretch(1);
    connect(&model, &RecordingReviewModeling::changed, this, &RecordingEditToolsBar::refresh);
    refresh();
}

QString RecordingEditToolsBar::lengthText() const
{
    const auto& edits = m_model.edits();
    return QStringLiteral("Length ") + durationText(keptLength(edits.keptRanges())) + QStringLiteral(" of ")
           + durationText(edits.duration);
}

QWidget* RecordingEditToolsBar::buildOptions(bool showsText)
{
    const auto tool = m_model.tool();
    if (!tool)
        return nullptr;
    auto* row = new QWidget(this);
    row->setObjectName(showsText ? QStringLiteral("screencast.review.options.wide") : QStringLiteral("screencast.review.options.narrow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    const bool editable = m_model.canEdit();
    const auto& edits = m_model.edits();
    const int display = m_model.selectedDisplay();
    if (*tool == RecordingEditTool::trim) {
        auto* cut = optionButton(row, {}, QStringLiteral("scissors"), false, QStringLiteral("screencast.review.cutSection"),
                                 QStringLiteral("Cut Section"), QStringLiteral("Cut the selected part out (Backspace)"));
        if (showsText) {
            auto* inner = new QHBoxLayout(cut);
            inner->setContentsMargins(8, 0, 8, 0);
            inner->setSpacing(6);
            auto* symbol = new QLabel(cut);
            symbol->setPixmap(platform::SystemSymbol::pixmap(QStringLiteral("scissors"), 14, palette().color(QPalette::ButtonText)));
            inner->addWidget(symbol);
            inner->addWidget(new app::ScreengrabsEditorActionLabel(QStringLiteral("Cut Section"), QStringLiteral("Backspace"), cut));
            cut->setIcon({});
            cut->setMinimumSize(inner->sizeHint() + QSize(10, 4));
        }
        const auto selection = m_model.trimSelection();
        cut->setEnabled(editable && selection.has_value());
        connect(cut, &QPushButton::clicked, this, [this] {
            if (const auto range = m_model.trimSelection())
                m_model.cutSection(*range);
        });
        layout->addWidget(cut);
        auto* length = new QLabel(row);
        length->setObjectName(QStringLiteral("screencast.review.length"));
        length->setAccessibleName(lengthText());
        length->setFont(toolsBarFont(12));
        length->setTextFormat(Qt::RichText);
        length->setText(QStringLiteral("<span style=\"color: palette(placeholder-text)\">Length </span><b>%1</b>"
                                       "<span style=\"color: palette(placeholder-text)\"> of %2</span>")
                            .arg(durationText(keptLength(edits.keptRanges())), durationText(edits.duration)));
        layout->addWidget(length);
        auto* reset = optionButton(row, QStringLiteral("Reset Trim"), QStringLiteral("arrow.counterclockwise"), showsText,
                                   QStringLiteral("screencast.review.resetTrim"), QStringLiteral("Reset Trim"),
                                   QStringLiteral("Bring back the whole recording"));
        reset->setEnabled(editable && edits.hasTimingEdits());
        connect(reset, &QPushButton::clicked, this, [this] { m_model.resetTrim(); });
        layout->addWidget(reset);
    } else if (*tool == RecordingEditTool::crop) {
        if (showsText)
            layout->addWidget(optionLabel(row, QStringLiteral("Aspect")));
        const auto displayEdits = m_model.selectedDisplayEdits();
        auto* aspect = segmented(row, QStringLiteral("screencast.review.cropAspect"), QStringLiteral("Aspect"),
                                 QStringLiteral("The crop\u2019s shape"), {QStringLiteral("Free"), QStringLiteral("16:9"), QStringLiteral("1:1")},
                                 int(displayEdits.cropAspect), [this](int index) {
                                     if (!m_model.canEdit())
                                         return;
                                     const auto aspect = RecordingCropAspect(index);
                                     const QRectF start = m_model.selectedDisplayEdits().crop.value_or(QRectF(0, 0, 1, 1));
                                     const QSize pixels = m_model.selectedVideoPixelSize().value_or(QSize(0, 0));
                                     m_model.setCropAspect(aspect, m_model.selectedDisplay(),
                                                           fitted(aspect, start, pixels.width(), pixels.height()));
                                 });
        aspect->setEnabled(editable);
        layout->addWidget(aspect);
        auto* reset = optionButton(row, QStringLiteral("Reset Crop"), QStringLiteral("arrow.counterclockwise"), showsText,
                                   QStringLiteral("screencast.review.resetCrop"), QStringLiteral("Reset Crop"),
                                   QStringLiteral("Bring back the whole frame"));
        reset->setEnabled(editable && displayEdits.crop.has_value());
        connect(reset, &QPushButton::clicked, this, [this, display] { m_model.resetCrop(display); });
        layout->addWidget(reset);
    } else {
        if (showsText)
            layout->addWidget(optionLabel(row, QStringLiteral("Strength")));
        std::optional<RecordingBlur> selected;
        if (const auto id = m_model.selectedBlurID())
            for (const auto& blur : m_model.selectedDisplayEdits().blurs)
                if (blur.id == *id) {
                    selected = blur;
                    break;
                }
        const auto strength = selected ? selected->strength : m_model.nextBlurStrength();
        auto* picker = segmented(row, QStringLiteral("screencast.review.blurStrength"), QStringLiteral("Strength"),
                                 QStringLiteral("How coarse the blur is; even Low hides text"),
                                 {QStringLiteral("Low"), QStringLiteral("Medium"), QStringLiteral("High")}, int(strength),
                                 [this, selected](int index) {
                                     if (!m_model.canEdit())
                                         return;
                                     const auto chosen = RecordingBlurStrength(index);
                                     if (m_model.nextBlurStrength() != chosen)
                                         m_model.setNextBlurStrength(chosen);
                                     if (selected)
                                         m_model.setBlurStrength(selected->id, m_model.selectedDisplay(), chosen);
                                 });
        picker->setEnabled(editable);
        layout->addWidget(picker);
        if (selected) {
            auto* remove = optionButton(row, {}, QStringLiteral("trash"), false, QStringLiteral("screencast.review.deleteBlur"),
                                        QStringLiteral("Delete Blur"), QStringLiteral("Delete the selected blur (Backspace)"));
            if (showsText) {
                auto* inner = new QHBoxLayout(remove);
                inner->setContentsMargins(8, 0, 8, 0);
                inner->addWidget(new app::ScreengrabsEditorActionLabel(QStringLiteral("Delete"), QStringLiteral("Backspace"), remove));
                remove->setIcon({});
                remove->setMinimumSize(inner->sizeHint() + QSize(10, 4));
            }
            remove->setEnabled(editable);
            connect(remove, &QPushButton::clicked, this, [this] { m_model.deleteSelectedBlur(); });
            layout->addWidget(remove);
        }
    }
    return row;
}

void RecordingEditToolsBar::refresh()
{
    const bool editable = m_model.canEdit();
    for (size_t i = 0; i < m_tools.size(); ++i) {
        m_tools[i]->setSelected(m_model.tool() == allEditTools[i]);
        m_tools[i]->setEnabled(editable);
        auto* effect = new QGraphicsOpacityEffect(m_tools[i]);
        effect->setOpacity(editable ? 1.0 : 0.35);
        m_tools[i]->setGraphicsEffect(effect);
    }
    // Later: the click that changed the model may come from a button of these rows.
    for (QWidget* old : {m_wide.data(), m_narrow.data()})
        if (old) {
            old->hide();
            old->deleteLater();
        }
    m_wide = buildOptions(true);
    m_narrow = buildOptions(false);
    if (m_wide) {
        m_row->insertWidget(3, m_wide);
        m_row->insertWidget(4, m_narrow);
    }
    chooseForm();
}

void RecordingEditToolsBar::chooseForm()
{
    if (!m_wide)
        return;
    int tools = 0;
    for (auto* button : m_tools)
        tools += button->sizeHint().width() + 14;
    const int available = width() - tools;
    const bool wide = m_wide->sizeHint().width() <= available;
    m_wide->setVisible(wide);
    m_narrow->setVisible(!wide);
}

QWidget* RecordingEditToolsBar::shownOptions() const
{
    if (m_wide && !m_wide->isHidden())
        return m_wide;
    if (m_narrow && !m_narrow->isHidden())
        return m_narrow;
    return nullptr;
}

bool RecordingEditToolsBar::showsWideOptions() const { return m_wide && !m_wide->isHidden(); }

void RecordingEditToolsBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    chooseForm();
}

} // namespace vl::recording
