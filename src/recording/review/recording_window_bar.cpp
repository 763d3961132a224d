#include "recording/review/recording_window_bar.h"

#include "recording/edit/ui/recording_edit_tools_bar.h"
#include "recording/edit/ui/recording_export_progress.h"
#include "recording/review/recording_review_model.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>

namespace vl::recording {

namespace {

using app::ScreengrabsEditorAction;
using Style = ScreengrabsEditorAction::Style;

const QString escKey = QStringLiteral("Esc");
const QString copyKey = QStringLiteral("Ctrl+C");
const QString returnKey = QStringLiteral("Return");

ScreengrabsEditorAction action(QString title, std::optional<QString> key, Style style, bool isDefault, QString help,
                               QString identifier, bool enabled, std::function<void()> perform)
{
    ScreengrabsEditorAction result;
    result.title = std::move(title);
    result.key = std::move(key);
    result.style = style;
    result.isDefault = isDefault;
    result.help = std::move(help);
    result.identifier = std::move(identifier);
    result.isEnabled = enabled;
    result.perform = std::move(perform);
    return result;
}

// Starts one of the model's operations; the model lives as long as the window shows it.
template <class F>
std::function<void()> task(RecordingReviewModel& model, F operation)
{
    QPointer<RecordingReviewModel> held(&model);
    return [held, operation] {
        if (held)
            operation(*held);
    };
}

QString shareHelp(const RecordingShareRow& row)
{
    switch (row.kind) {
    case RecordingShareRow::Kind::sharing:
    case RecordingShareRow::Kind::shared:
        return QStringLiteral("Copy its link");
    case RecordingShareRow::Kind::stopping:
        if (row.failure)
            return QStringLiteral("Couldn’t stop sharing: ") + *row.failure + QStringLiteral(".");
        return QStringLiteral("Stopping sharing…");
    case RecordingShareRow::Kind::tooLong:
        return QStringLiteral("Recordings over 20 minutes can’t be shared yet.");
    case RecordingShareRow::Kind::failed:
    case RecordingShareRow::Kind::share:
        break;
    }
    return QStringLiteral("Upload it, copy a link anyone can watch, and prepare it for your agent");
}

void appendAgentRows(std::vector<ScreengrabsEditorAction>& row, RecordingReviewModel& model, bool usable)
{
    const RecordingAgentDocument& agent = model.agentDocument();
    if (!agent.isOffered || model.tool())
        return;
    const QString folder = model.input().folder();
    if (model.agentDocumentIsReady()) {
        row.push_back(action(QStringLiteral("Share Local"), std::nullopt, Style::standard, false,
                             QStringLiteral("Copy the path of its agent document. Your agent reads these files. If it runs in "
                                            "the cloud, they go to its provider."),
                             QStringLiteral("screencast.review.copyForAgent"), usable,
                             task(model, [](RecordingReviewModel& m) { m.copyAgentDocumentPath(); })));
    } else {
        const std::optional<QString> refusal = agent.refusal ? agent.refusal(folder) : std::nullopt;
        row.push_back(action(QStringLiteral("Share Local"), std::nullopt, Style::standard, false,
                             refusal.value_or(QStringLiteral("Save, prepare a document and frames your agent can read, and copy its path")),
                             QStringLiteral("screencast.review.prepareForAgent"), usable && !refusal,
                             task(model, [](RecordingReviewModel& m) { m.prepareForAgent(); })));
    }
    const std::optional<RecordingShareRow> share = model.shareRow();
    if (!share)
        return;
    const bool copiesLink = share->kind == RecordingShareRow::Kind::sharing || share->kind == RecordingShareRow::Kind::shared;
    const bool enabled = share->kind != RecordingShareRow::Kind::stopping && share->kind != RecordingShareRow::Kind::tooLong;
    row.push_back(action(copiesLink ? QStringLiteral("Copy Link") : QStringLiteral("Share Link"), std::nullopt, Style::standard,
                         false, shareHelp(*share), QStringLiteral("screencast.review.shareLink"), usable && enabled,
                         task(model, [](RecordingReviewModel& m) { m.shareLink(); })));
}

} // namespace

// ---- display picker --------------------------------------------------------------------------

RecordingReviewDisplayPicker::RecordingReviewDisplayPicker(RecordingReviewModel& model, QWidget* parent)
    : QWidget(parent), m_model(model), m_group(new QButtonGroup(this))
{
    setObjectName(QStringLiteral("screencast.review.display"));
    setAccessibleName(tr("Display"));
    setToolTip(QStringLiteral("Which display’s recording shows"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const qsizetype count = model.input().capture.videos.size();
    for (int i = 0; i < count; ++i) {
        auto* segment = new QPushButton(QString::number(i + 1), this);
        segment->setCheckable(true);
        segment->setObjectName(QStringLiteral("screencast.review.display.%1").arg(i + 1));
        segment->setFixedWidth(32);
        m_group->addButton(segment, i);
        layout->addWidget(segment);
    }
    m_group->setExclusive(true);
    connect(m_group, &QButtonGroup::idClicked, this, [this](int id) { m_model.setSelectedDisplay(id); });
    connect(&model, &RecordingReviewModeling::changed, this, &RecordingReviewDisplayPicker::refresh);
    setVisible(count >= 2);
    refresh();
}

QList<QAbstractButton*> RecordingReviewDisplayPicker::segments() const
{
    return m_group->buttons();
}

void RecordingReviewDisplayPicker::refresh()
{
    if (QAbstractButton* button = m_group->button(m_model.selectedDisplay()); button && !button->isChecked())
        button->setChecked(true);
}

// ---- bar -------------------------------------------------------------------------------------

RecordingWindowBar::RecordingWindowBar(RecordingReviewModel& model, QWidget* parent) : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("screencast.review.bar"));
    m_tools = new RecordingEditToolsBar(model);
    auto* accessories = new QWidget;
    auto* row = new QHBoxLayout(accessories);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_progress = new RecordingExportProgress(accessories);
    m_saving = new QProgressBar(accessories);
    m_saving->setRange(0, 0);
    m_saving->setTextVisible(false);
    m_saving->setFixedSize(16, 16);
    m_saving->setAccessibleName(tr("Saving"));
    m_saving->setObjectName(QStringLiteral("screencast.review.saving"));
    m_picker = new RecordingReviewDisplayPicker(model, accessories);
    row->addWidget(m_progress);
    row->addWidget(m_saving);
    row->addWidget(m_picker);
    m_bar = new app::ScreengrabsEditorBar(m_tools, accessories, this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_bar);
    connect(&model, &RecordingReviewModeling::changed, this, &RecordingWindowBar::refresh);
    refresh();
}

std::optional<QString> RecordingWindowBar::question(const RecordingReviewModel& model)
{
    if (model.isConfirmingDiscard())
        return model.mode() == RecordingReviewMode::saved ? QStringLiteral("Move this recording to the Trash?")
                                                          : QStringLiteral("Discard this recording?");
    if (model.isAskingToSaveEdits())
        return QStringLiteral("Save your edits?");
    if (model.isAskingToDownloadSpeechModel())
        return QStringLiteral("Preparing it for your agent needs a 574 MB speech model. Download it?");
    if (model.isAnotherWaiting())
        return QStringLiteral("The recording you opened shows once this one is saved.");
    return std::nullopt;
}

std::optional<app::ScreengrabsEditorHistory> RecordingWindowBar::history(RecordingReviewModel& model)
{
    if (model.isAskingToDownloadSpeechModel())
        return std::nullopt;
    app::ScreengrabsEditorHistory history;
    history.canUndo = model.canEdit() && model.canUndo();
    history.canRedo = model.canEdit() && model.canRedo();
    history.undo = task(model, [](RecordingReviewModel& m) { m.undo(); });
    history.redo = task(model, [](RecordingReviewModel& m) { m.redo(); });
    return history;
}

std::vector<app::ScreengrabsEditorAction> RecordingWindowBar::actions(RecordingReviewModel& model)
{
    std::vector<ScreengrabsEditorAction> row;
    const bool usable = !model.isWorking() && !model.isFinished();
    const bool saved = model.mode() == RecordingReviewMode::saved;
    if (model.exportProgress()) {
        row.push_back(action(QStringLiteral("Cancel"), escKey, Style::standard, false,
                             QStringLiteral("Stop exporting; the original stays as it was (Esc)"),
                             QStringLiteral("screencast.review.cancelExport"), true,
                             task(model, [](RecordingReviewModel& m) { m.cancelRunningExport(); })));
        return row;
    }
    if (model.isConfirmingDiscard()) {
        row.push_back(action(QStringLiteral("Keep"), std::nullopt, Style::standard, false, QStringLiteral("Keep the recording"),
                             QStringLiteral("screencast.review.keep"), true,
                             task(model, [](RecordingReviewModel& m) { m.setConfirmingDiscard(false); })));
        if (saved)
            row.push_back(action(QStringLiteral("Move to Trash"), std::nullopt, Style::prominentDestructive, false,
                                 QStringLiteral("Move the recording and its folder to the Trash"),
                                 QStringLiteral("screencast.review.confirmMoveToTrash"), true,
                                 task(model, [](RecordingReviewModel& m) { m.confirmDiscard(); })));
        else
            row.push_back(action(QStringLiteral("Discard"), std::nullopt, Style::prominentDestructive, false,
                                 QStringLiteral("Delete the recording and its folder"),
                                 QStringLiteral("screencast.review.confirmDiscard"), true,
                                 task(model, [](RecordingReviewModel& m) { m.confirmDiscard(); })));
        return row;
    }
    if (model.isAskingToSaveEdits()) {
        row.push_back(action(QStringLiteral("Keep Original"), std::nullopt, Style::standard, false,
                             QStringLiteral("Save the recording without the edits"), QStringLiteral("screencast.review.keepOriginal"),
                             true, task(model, [](RecordingReviewModel& m) { m.save(false, true, false, std::nullopt); })));
        row.push_back(action(QStringLiteral("Save Edited"), returnKey, Style::prominent, true,
                             QStringLiteral("Save the recording with the edits (Return)"),
                             QStringLiteral("screencast.review.saveEdited"), true,
                             task(model, [](RecordingReviewModel& m) { m.save(false, true, true, std::nullopt); })));
        return row;
    }
    if (model.isAskingToDownloadSpeechModel()) {
        row.push_back(action(QStringLiteral("Cancel"), escKey, Style::standard, false, QStringLiteral("Don’t download it (Esc)"),
                             QStringLiteral("screencast.review.dismissDownloadQuestion"), true,
                             task(model, [](RecordingReviewModel& m) { m.setAskingToDownloadSpeechModel(false); })));
        if (model.speechQuestionShares())
            row.push_back(action(QStringLiteral("Share Without It"), std::nullopt, Style::standard, false,
                                 QStringLiteral("Share the video now, without an agent document"),
                                 QStringLiteral("screencast.review.shareWithoutSpeechModel"), true,
                                 task(model, [](RecordingReviewModel& m) { m.shareWithoutSpeechModel(); })));
        row.push_back(action(QStringLiteral("Download"), returnKey, Style::prominent, true,
                             QStringLiteral("Download the speech model, then save and prepare the recording (Return)"),
                             QStringLiteral("screencast.review.downloadSpeechModel"), true,
                             task(model, [](RecordingReviewModel& m) { m.downloadSpeechModel(); })));
        return row;
    }
    if (saved)
        row.push_back(action(QStringLiteral("Move to Trash"), std::nullopt, Style::destructive, false,
                             QStringLiteral("Move this recording to the Trash"), QStringLiteral("screencast.review.moveToTrash"),
                             usable, task(model, [](RecordingReviewModel& m) { m.askToDiscard(); })));
    else
        row.push_back(action(QStringLiteral("Discard"), std::nullopt, Style::destructive, false,
                             QStringLiteral("Delete this recording"), QStringLiteral("screencast.review.discard"), usable,
                             task(model, [](RecordingReviewModel& m) { m.askToDiscard(); })));
    appendAgentRows(row, model, usable);
    row.push_back(action(QStringLiteral("Copy"), copyKey, Style::standard, false,
                         saved ? QStringLiteral("Copy the recording’s file (Ctrl+C)")
                               : QStringLiteral("Save, and copy the recording’s file (Ctrl+C)"),
                         QStringLiteral("screencast.review.copy"), usable,
                         task(model, [](RecordingReviewModel& m) { m.save(true, true, true, std::nullopt); })));
    if (saved)
        row.push_back(action(QStringLiteral("Done"), returnKey, Style::prominent, true, QStringLiteral("Close the recording (Return)"),
                             QStringLiteral("screencast.review.done"), usable,
                             task(model, [](RecordingReviewModel& m) { m.save(false, true, true, std::nullopt); })));
    else
        row.push_back(action(QStringLiteral("Save"), returnKey, Style::prominent, true,
                             QStringLiteral("Keep the recording in the recordings folder (Return)"),
                             QStringLiteral("screencast.review.save"), usable,
                             task(model, [](RecordingReviewModel& m) { m.save(false, true, true, std::nullopt); })));
    return row;
}

void RecordingWindowBar::refresh()
{
    const bool asking = m_model.isAskingToDownloadSpeechModel();
    m_tools->setVisible(!asking);
    m_picker->setVisible(!asking && m_model.input().capture.videos.size() >= 2);
    if (const std::optional<double> progress = m_model.exportProgress()) {
        m_progress->setProgress(*progress);
        m_progress->show();
        m_saving->hide();
    } else {
        m_progress->hide();
        m_saving->setVisible(m_model.isWorking());
    }
    m_bar->setContent(history(m_model), question(m_model), actions(m_model));
}

} // namespace vl::recording
