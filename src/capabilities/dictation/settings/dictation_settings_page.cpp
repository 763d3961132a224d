#include "capabilities/dictation/settings/dictation_settings_page.h"

#include "core/permission_model.h"
#include "permissions/permissions_settings_page_button.h"
#include "settings/plugins/plugin_preference_groups.h"
#include "settings/settings_app_model.h"
#include "settings/widgets/settings_badge.h"
#include "settings/widgets/settings_dropdown.h"
#include "settings/widgets/settings_group.h"
#include "settings/widgets/settings_labeled_content.h"
#include "settings/widgets/settings_note.h"
#include "settings/widgets/settings_palette.h"
#include "settings/widgets/settings_row_label.h"
#include "speech/dictation/dictation_language.h"
#include "speech/dictation/dictation_model_manager.h"
#include "speech/dictation/dictation_service.h"
#include "platform/ui/system_symbol.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace vl::dictation {

using speech::DictationModelInstallationState;
using speech::DictationTranscriptionEngine;

namespace {

QColor failureRed(const QPalette& palette)
{
    return settings::SettingsPalette::system(platform::SystemColor::red, palette);
}

} // namespace

DictationSettingsPage::DictationSettingsPage(speech::DictationSettingsActions& actions, Environment environment, QWidget* parent)
    : settings::SettingsPage(parent), m_actions(actions), m_environment(std::move(environment))
{
    setObjectName(QStringLiteral("dictationSettings"));
    setNavigationTitle(QStringLiteral("Dictation"));

    // 1. The on/off control with the Start & Stop and Cancel rows; no byline, no extra rows.
    if (m_environment.model) {
        m_control = new settings::CapabilityControl(
            *m_environment.model, core::Capability::dictation,
            {core::CapabilityShortcut::dictation, core::CapabilityShortcut::cancelDictation}, std::nullopt,
            m_environment.shortcutEditors, {}, this);
        addContent(m_control);
    }

    // 2. Only while Dictation is on and the microphone is not allowed yet.
    auto* setup = new settings::SettingsGroup(QStringLiteral("Setup required"), std::nullopt, nullptr, this);
    setup->setObjectName(QStringLiteral("settings.dictation.setupRequired"));
    m_setupText = new settings::SettingsNote(QString(), std::nullopt, setup);
    m_setupText->setObjectName(QStringLiteral("settings.dictation.setupRequired.text"));
    setup->addRow(m_setupText);
    auto* open = new permissions::OpenPermissionsButton(
        m_environment.openSection ? m_environment.openSection : [](const core::SettingsSection&) {}, setup);
    auto* buttonRow = new QWidget(setup);
    auto* buttonLayout = new QHBoxLayout(buttonRow);
    buttonLayout->setContentsMargins(0, 0, 0, 0);
    buttonLayout->addWidget(open);
    buttonLayout->addStretch(1);
    setup->addRow(buttonRow);
    m_setupRequired = setup;
    addContent(setup);

    // 3. The recognition language.
    auto* language = new settings::SettingsGroup(QStringLiteral("Language"), std::nullopt, nullptr, this);
    std::vector<settings::SettingsDropdown::Option> languages;
    QStringList identifiers = m_environment.onDeviceLanguages();
    std::sort(identifiers.begin(), identifiers.end(), speech::DictationService::isOrderedByLanguageName);
    for (const auto& [value, label] : speech::dictationLanguageChoices(identifiers))
        languages.emplace_back(value, label);
    m_language = new settings::SettingsDropdown(QStringLiteral("Recognition language"), std::move(languages), language);
    m_language->setObjectName(QStringLiteral("settings.dictation.language"));
    connect(m_language, &settings::SettingsDropdown::selectionChosen, this, [this](const QVariant& value) {
        m_actions.settings().setLanguage(value.toString());
        if (m_actions.dictation())
            m_actions.dictation()->setSelectedLanguage(value.toString());
        refresh();
    });
    language->addRow(new settings::SettingsLabeledContent(
        new settings::SettingsRowLabel(QStringLiteral("Recognition language")), m_language));
    m_note = new settings::SettingsNote(QString(), std::nullopt, language);
    m_note->setObjectName(QStringLiteral("settings.dictation.language.automaticNote"));
    language->addRow(m_note);
    addContent(language);

    // 4. The transcription engines.
    m_engines = new settings::SettingsGroup(QStringLiteral("Transcription model"), std::nullopt, nullptr, this);
    addContent(m_engines);

    // 5. The longest recording.
    auto* length = new settings::SettingsGroup(QStringLiteral("Recording length"), std::nullopt, nullptr, this);
    std::vector<settings::SettingsDropdown::Option> limits;
    for (const auto limit : speech::allDurationLimits())
        limits.emplace_back(int(limit), speech::title(limit));
    m_duration = new settings::SettingsDropdown(QStringLiteral("Maximum recording length"), std::move(limits), length);
    m_duration->setObjectName(QStringLiteral("settings.dictation.durationLimit"));
    connect(m_duration, &settings::SettingsDropdown::selectionChosen, this, [this](const QVariant& value) {
        const auto limit = speech::DictationDurationLimit(value.toInt());
        m_actions.settings().setDurationLimit(limit);
        if (m_actions.dictation() && m_actions.dictation()->durationLimit() != limit)
            m_actions.dictation()->setDurationLimit(limit);
    });
    length->addRow(new settings::SettingsLabeledContent(
        new settings::SettingsRowLabel(QStringLiteral("Maximum recording length"),
                                       QStringLiteral("Vellumet stops and transcribes automatically at this limit. "
                                                      "Choose No limit to stop only with your Dictation shortcut.")),
        m_duration));
    addContent(length);

    // 6. The plugin's preference groups ("Inserting"), none unavailable.
    if (m_environment.model) {
        m_preferences = new settings::PluginPreferenceGroups(*m_environment.model, core::Capability::dictation, {}, {}, this);
        addContent(m_preferences);
    }

    connect(&m_actions, &speech::DictationSettingsActions::effectiveEngineChanged, this, &DictationSettingsPage::refresh);
    connect(&m_actions.models(), &speech::DictationModelManager::statesChanged, this, &DictationSettingsPage::refresh);
    if (m_actions.dictation())
        connect(m_actions.dictation(), &speech::DictationService::phaseChanged, this, &DictationSettingsPage::refresh);
    if (m_environment.model)
        connect(m_environment.model, &settings::SettingsAppModel::changed, this, &DictationSettingsPage::refresh);
    refresh();
}

DictationSettingsPage::DictationSettingsPage(speech::DictationSettingsActions& actions)
    : DictationSettingsPage(actions, Environment{}, nullptr)
{
}

QString DictationSettingsPage::setupRequiredText(const std::vector<core::MacPermission>& outstanding)
{
    return QStringLiteral("Dictation needs ") + core::listText(outstanding)
        + QStringLiteral(" access before its shortcut can record and paste.");
}

QWidget* DictationSettingsPage::engineRow(DictationTranscriptionEngine engine) const
{
    const QString name = QStringLiteral("dictationEngine.") + speech::toString(engine);
    for (QWidget* row : m_engineRows)
        if (row->objectName() == name)
            return row;
    return nullptr;
}

void DictationSettingsPage::refresh()
{
    std::vector<core::MacPermission> outstanding;
    if (m_environment.model && m_environment.model->isEnabled(core::Capability::dictation))
        outstanding = m_environment.outstandingMicrophone();
    m_setupText->setText(setupRequiredText(outstanding));
    m_setupRequired->setVisible(!outstanding.empty());
    const QString stored = m_actions.settings().language();
    m_language->setSelection(stored.isEmpty() ? QStringLiteral("auto") : stored);
    const bool automatic = stored.isEmpty() || stored == QLatin1String("auto");
    const auto note = automatic ? speech::automaticLanguageNote(m_actions.effectiveEngine(),
                                                                m_environment.firstPreferredLanguage(),
                                                                m_environment.automaticLocale())
                                : std::nullopt;
    m_note->setVisible(note && !note->isEmpty());
    m_note->setText(note.value_or(QString()));
    m_duration->setSelection(int(m_actions.settings().durationLimit()));
    const auto phase = m_actions.dictation() ? m_actions.dictation()->phase().kind : speech::DictationPhase::Kind::idle;
    m_duration->setEnabled(phase != speech::DictationPhase::Kind::recording && phase != speech::DictationPhase::Kind::transcribing);
    rebuildEngineRows();
}

void DictationSettingsPage::rebuildEngineRows()
{
    // Both rows are made once; a state change shows the matching control and hides the others,
    // so a button is never destroyed while its own click is being handled.
    if (m_engineRows.empty()) {
        for (const auto engine : {DictationTranscriptionEngine::appleSpeech, DictationTranscriptionEngine::whisperCppTurbo}) {
            auto* row = new DictationTranscriptionEngineRow(m_actions, engine, m_engines);
            m_engines->addRow(row);
            m_engineRows.push_back(row);
        }
        auto* footnote = new settings::SettingsNote(QStringLiteral("Downloaded models stay on this computer. Dictation "
                                                                   "audio is transcribed locally with the selected model."),
                                                    std::nullopt, m_engines);
        footnote->setObjectName(QStringLiteral("dictationEngineFootnote"));
        m_engines->addRow(footnote);
    }
    for (QWidget* row : m_engineRows)
        static_cast<DictationTranscriptionEngineRow*>(row)->refresh();
}

// ---- DictationTranscriptionEngineRow ------------------------------------------------------------

DictationTranscriptionEngineRow::DictationTranscriptionEngineRow(speech::DictationSettingsActions& actions,
                                                                 DictationTranscriptionEngine engine, QWidget* parent)
    : QWidget(parent), m_actions(actions), m_engine(engine)
{
    const bool whisper = engine != DictationTranscriptionEngine::appleSpeech;
    const QString prefix = QStringLiteral("dictationEngine.") + speech::toString(engine);
    setObjectName(prefix);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    // The details: the title line, the engine's line and, after a failed download, its message.
    auto* details = new QVBoxLayout;
    details->setSpacing(3);
    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(6);
    auto* title = new settings::SettingsLabel(speech::title(engine), this);
    title->setObjectName(prefix + QStringLiteral(".title"));
    titleLine->addWidget(title);
    if (whisper) {
        m_recommended = new settings::SettingsBadge(QStringLiteral("Recommended"), this);
        m_recommended->setObjectName(QStringLiteral("dictationEngine.recommended"));
        titleLine->addWidget(m_recommended);
    }
    titleLine->addStretch(1);
    details->addLayout(titleLine);
    auto* line = new settings::SettingsNote(whisper ? QStringLiteral("English and Japanese · About 574 MB")
                                                    : QStringLiteral("Built in · No model download"),
                                            std::nullopt, this);
    line->setObjectName(prefix + QStringLiteral(".detail"));
    details->addWidget(line);
    m_message = new settings::SettingsNote(QString(), &failureRed, this);
    m_message->setObjectName(prefix + QStringLiteral(".message"));
    m_message->setMaximumHeight(m_message->fontMetrics().lineSpacing() * 2 + 2);
    details->addWidget(m_message);
    layout->addLayout(details, 1);
    layout->addSpacing(16);

    QPointer<DictationTranscriptionEngineRow> self(this);
    const auto download = [self] {
        if (self)
            self->startDownload();
    };
    const auto button = [&](const QString& text, const QString& action) {
        auto* made = new QPushButton(text, this);
        made->setObjectName(prefix + QLatin1Char('.') + action);
        layout->addWidget(made, 0, Qt::AlignVCenter);
        return made;
    };
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(prefix + QStringLiteral(".progress"));
    m_progress->setRange(0, 1000);
    m_progress->setFixedWidth(140);
    m_progress->setFormat(QStringLiteral("Downloading"));
    m_progress->setAccessibleName(QStringLiteral("Downloading"));
    layout->addWidget(m_progress, 0, Qt::AlignVCenter);
    m_retry = button(QStringLiteral("Retry"), QStringLiteral("retry"));
    connect(m_retry, &QPushButton::clicked, this, download);
    m_download = button(QStringLiteral("Download"), QStringLiteral("download"));
    connect(m_download, &QPushButton::clicked, this, download);
    m_unavailable = new settings::SettingsNote(QStringLiteral("Not available in this build"), std::nullopt, this);
    m_unavailable->setObjectName(prefix + QStringLiteral(".unavailable"));
    m_unavailable->setWordWrap(false);
    layout->addWidget(m_unavailable, 0, Qt::AlignVCenter);
    m_selected = new QWidget(this);
    m_selected->setObjectName(prefix + QStringLiteral(".selected"));
    m_selected->setAccessibleName(QStringLiteral("Selected"));
    auto* selectedLayout = new QHBoxLayout(m_selected);
    selectedLayout->setContentsMargins(0, 0, 0, 0);
    selectedLayout->setSpacing(4);
    m_selectedIcon = new QLabel(m_selected);
    selectedLayout->addWidget(m_selectedIcon);
    auto* selectedText = new settings::SettingsLabel(QStringLiteral("Selected"), m_selected);
    selectedText->setColorRule([](const QPalette& palette) {
        return settings::SettingsPalette::system(platform::SystemColor::green, palette);
    });
    selectedLayout->addWidget(selectedText);
    layout->addWidget(m_selected, 0, Qt::AlignVCenter);
    m_use = button(QStringLiteral("Use"), QStringLiteral("use"));
    connect(m_use, &QPushButton::clicked, this, [self] {
        if (self)
            self->m_actions.selectEngine(self->m_engine);
    });
    m_delete = button(QStringLiteral("Delete"), QStringLiteral("delete"));
    connect(m_delete, &QPushButton::clicked, this, [self] {
        if (self)
            self->confirmDeletion();
    });
    refresh();
}

DictationModelInstallationState DictationTranscriptionEngineRow::state() const
{
    return m_engine == DictationTranscriptionEngine::appleSpeech ? DictationModelInstallationState::installed()
                                                                 : m_actions.models().installationState(m_engine);
}

void DictationTranscriptionEngineRow::refresh()
{
    using Kind = DictationModelInstallationState::Kind;
    const DictationModelInstallationState now = state();
    const bool whisper = m_engine != DictationTranscriptionEngine::appleSpeech;
    // Without the whisper.cpp runtime nothing can be downloaded: the row says so in place of Download.
    const bool unavailable = whisper && !m_actions.models().isAvailable() && now.kind != Kind::installed;
    const bool installed = now.kind == Kind::installed && !unavailable;
    const bool selected = installed && m_actions.effectiveEngine() == m_engine;

    m_message->setVisible(now.kind == Kind::failed);
    m_message->setText(now.kind == Kind::failed ? now.message : QString());
    m_unavailable->setVisible(unavailable);
    // Nothing this build cannot do is recommended.
    if (m_recommended)
        m_recommended->setVisible(!unavailable);
    m_progress->setVisible(!unavailable && now.kind == Kind::downloading);
    m_progress->setValue(int(std::lround(std::clamp(now.progress, 0.0, 1.0) * 1000)));
    m_retry->setVisible(!unavailable && now.kind == Kind::failed);
    m_download->setVisible(!unavailable && now.kind == Kind::notInstalled);
    m_selected->setVisible(selected);
    m_use->setVisible(installed && !selected);
    m_delete->setVisible(installed && whisper);
    if (selected) {
        const QColor green = settings::SettingsPalette::system(platform::SystemColor::green, palette());
        m_selectedIcon->setPixmap(platform::SystemSymbol::pixmap(QStringLiteral("checkmark.circle.fill"), 14, green,
                                                                 devicePixelRatioF()));
    }
}

QMessageBox* DictationTranscriptionEngineRow::deletionConfirmation() const
{
    return m_confirmation.data();
}

void DictationTranscriptionEngineRow::startDownload()
{
    // The row follows the states the model manager records while it downloads.
    m_actions.models().download(m_engine);
}

void DictationTranscriptionEngineRow::confirmDeletion()
{
    if (m_confirmation)
        return;
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Delete %1?").arg(speech::title(m_engine)),
                                QStringLiteral("Delete %1?").arg(speech::title(m_engine)), QMessageBox::NoButton, this);
    box->setObjectName(objectName() + QStringLiteral(".confirmDeletion"));
    box->setInformativeText(QStringLiteral("You can download this model again later."));
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* remove = box->addButton(QStringLiteral("Delete Model"), QMessageBox::DestructiveRole);
    remove->setObjectName(objectName() + QStringLiteral(".deleteModel"));
    box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    QPointer<DictationTranscriptionEngineRow> self(this);
    connect(box, &QMessageBox::buttonClicked, this, [self, remove](QAbstractButton* clicked) {
        if (self && clicked == remove)
            self->m_actions.deleteModel(self->m_engine);
    });
    m_confirmation = box;
    box->open();
}

} // namespace vl::dictation
