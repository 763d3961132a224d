#include "capabilities/dictation/settings/dictation_settings_page.h"

#include "settings/widgets/settings_badge.h"
#include "settings/widgets/settings_dropdown.h"
#include "settings/widgets/settings_group.h"
#include "speech/dictation/dictation_language.h"
#include "speech/dictation/dictation_model_manager.h"
#include "speech/dictation/dictation_service.h"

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

QLabel* smallLabel(const QString& text, QWidget* parent, const QColor& colour = QColor())
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(11);
    label->setFont(font);
    label->setWordWrap(true);
    if (colour.isValid()) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, colour);
        label->setPalette(palette);
    } else {
        label->setForegroundRole(QPalette::PlaceholderText);
    }
    return label;
}

QWidget* labelledRow(const QString& title, const std::optional<QString>& subtitle, QWidget* control, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    text->addWidget(new QLabel(title, row));
    if (subtitle)
        text->addWidget(smallLabel(*subtitle, row));
    layout->addLayout(text, 1);
    layout->addWidget(control, 0, Qt::AlignVCenter);
    return row;
}

} // namespace

DictationSettingsPage::DictationSettingsPage(speech::DictationSettingsActions& actions, Environment environment, QWidget* parent)
    : QWidget(parent), m_actions(actions), m_environment(std::move(environment))
{
    setObjectName(QStringLiteral("dictationSettings"));
    auto* column = new QVBoxLayout(this);
    column->setSpacing(16);

    auto* setup = new settings::SettingsGroup(QStringLiteral("Setup required"), std::nullopt, nullptr, this);
    setup->addRow(smallLabel(QStringLiteral("Dictation needs Microphone access before its shortcut can record and paste."), setup));
    m_setupRequired = setup;
    column->addWidget(setup);

    auto* language = new settings::SettingsGroup(QStringLiteral("Language"), std::nullopt, nullptr, this);
    std::vector<settings::SettingsDropdown::Option> languages;
    QStringList identifiers = m_environment.onDeviceLanguages();
    std::sort(identifiers.begin(), identifiers.end(), speech::DictationService::isOrderedByLanguageName);
    for (const auto& [value, label] : speech::dictationLanguageChoices(identifiers))
        languages.emplace_back(value, label);
    m_language = new settings::SettingsDropdown(QStringLiteral("Recognition language"), std::move(languages), language);
    m_language->setAccessibleDescription(QStringLiteral("settings.dictation.language"));
    connect(m_language, &settings::SettingsDropdown::selectionChosen, this, [this](const QVariant& value) {
        m_actions.settings().setLanguage(value.toString());
        if (m_actions.dictation())
            m_actions.dictation()->setSelectedLanguage(value.toString());
        refresh();
    });
    language->addRow(labelledRow(QStringLiteral("Recognition language"), std::nullopt, m_language, language));
    m_note = smallLabel(QString(), language);
    m_note->setObjectName(QStringLiteral("settings.dictation.language.automaticNote"));
    language->addRow(m_note);
    column->addWidget(language);

    m_engines = new settings::SettingsGroup(QStringLiteral("Transcription model"), std::nullopt, nullptr, this);
    column->addWidget(m_engines);

    auto* length = new settings::SettingsGroup(QStringLiteral("Recording length"), std::nullopt, nullptr, this);
    std::vector<settings::SettingsDropdown::Option> limits;
    for (const auto limit : speech::allDurationLimits())
        limits.emplace_back(int(limit), speech::title(limit));
    m_duration = new settings::SettingsDropdown(QStringLiteral("Maximum recording length"), std::move(limits), length);
    m_duration->setAccessibleDescription(QStringLiteral("settings.dictation.durationLimit"));
    connect(m_duration, &settings::SettingsDropdown::selectionChosen, this, [this](const QVariant& value) {
        const auto limit = speech::DictationDurationLimit(value.toInt());
        m_actions.settings().setDurationLimit(limit);
        if (m_actions.dictation() && m_actions.dictation()->durationLimit() != limit)
            m_actions.dictation()->setDurationLimit(limit);
    });
    length->addRow(labelledRow(QStringLiteral("Maximum recording length"),
                               QStringLiteral("Vellumet stops and transcribes automatically at this limit. Choose No limit "
                                              "to stop only with your Dictation shortcut."),
                               m_duration, length));
    column->addWidget(length);
    column->addStretch(1);

    connect(&m_actions, &speech::DictationSettingsActions::effectiveEngineChanged, this, &DictationSettingsPage::refresh);
    connect(&m_actions.models(), &speech::DictationModelManager::statesChanged, this, &DictationSettingsPage::refresh);
    if (m_actions.dictation())
        connect(m_actions.dictation(), &speech::DictationService::phaseChanged, this, &DictationSettingsPage::refresh);
    refresh();
}

DictationSettingsPage::DictationSettingsPage(speech::DictationSettingsActions& actions)
    : DictationSettingsPage(actions, Environment{}, nullptr)
{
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
    m_setupRequired->setVisible(m_environment.microphoneOutstanding());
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
    for (QWidget* row : m_engineRows)
        delete row;
    m_engineRows.clear();
    delete m_engines->findChild<QLabel*>(QStringLiteral("dictationEngineFootnote"));
    QPointer<DictationSettingsPage> self(this);
    for (const auto engine : {DictationTranscriptionEngine::appleSpeech, DictationTranscriptionEngine::whisperCppTurbo}) {
        const bool whisper = engine != DictationTranscriptionEngine::appleSpeech;
        const QString prefix = QStringLiteral("dictationEngine.") + speech::toString(engine);
        auto* row = new QWidget(m_engines);
        row->setObjectName(prefix);
        auto* layout = new QHBoxLayout(row);
        layout->setSpacing(12);
        auto* details = new QVBoxLayout;
        details->setSpacing(3);
        auto* titleLine = new QHBoxLayout;
        titleLine->setSpacing(6);
        titleLine->addWidget(new QLabel(speech::title(engine), row));
        if (whisper) {
            auto* badge = new settings::SettingsBadge(QStringLiteral("Recommended"), row);
            badge->setObjectName(QStringLiteral("dictationEngine.recommended"));
            titleLine->addWidget(badge);
        }
        titleLine->addStretch(1);
        details->addLayout(titleLine);
        details->addWidget(smallLabel(whisper ? QStringLiteral("English and Japanese · About 574 MB")
                                              : QStringLiteral("Built in · No model download"),
                                      row));
        const DictationModelInstallationState state =
            whisper ? m_actions.models().installationState(engine) : DictationModelInstallationState::installed();
        if (state.kind == DictationModelInstallationState::Kind::failed) {
            auto* message = smallLabel(state.message, row, QColor(255, 59, 48));
            message->setObjectName(prefix + QStringLiteral(".message"));
            details->addWidget(message);
        }
        layout->addLayout(details, 1);
        layout->addSpacing(16);

        const auto button = [&](const QString& title, const QString& action) {
            auto* made = new QPushButton(title, row);
            made->setObjectName(prefix + QLatin1Char('.') + action);
            layout->addWidget(made);
            return made;
        };
        const auto download = [self, engine] {
            if (self)
                self->m_actions.models().download(engine);
        };
        if (whisper && !m_actions.models().isAvailable() && state.kind != DictationModelInstallationState::Kind::installed) {
            auto* absent = smallLabel(QStringLiteral("Not available in this build"), row);
            absent->setObjectName(prefix + QStringLiteral(".unavailable"));
            layout->addWidget(absent);
        } else {
            switch (state.kind) {
            case DictationModelInstallationState::Kind::downloading: {
                auto* bar = new QProgressBar(row);
                bar->setObjectName(prefix + QStringLiteral(".progress"));
                bar->setRange(0, 1000);
                bar->setValue(int(state.progress * 1000));
                bar->setFixedWidth(140);
                bar->setFormat(QStringLiteral("Downloading"));
                layout->addWidget(bar);
                break;
            }
            case DictationModelInstallationState::Kind::failed:
                connect(button(QStringLiteral("Retry"), QStringLiteral("retry")), &QPushButton::clicked, this, download);
                break;
            case DictationModelInstallationState::Kind::notInstalled:
                connect(button(QStringLiteral("Download"), QStringLiteral("download")), &QPushButton::clicked, this, download);
                break;
            case DictationModelInstallationState::Kind::installed:
                if (m_actions.effectiveEngine() == engine) {
                    auto* selected = new QLabel(QStringLiteral("✔ Selected"), row);
                    selected->setObjectName(prefix + QStringLiteral(".selected"));
                    QPalette palette = selected->palette();
                    palette.setColor(QPalette::WindowText, QColor(52, 199, 89));
                    selected->setPalette(palette);
                    layout->addWidget(selected);
                } else {
                    connect(button(QStringLiteral("Use"), QStringLiteral("use")), &QPushButton::clicked, this, [self, engine] {
                        if (self)
                            self->m_actions.selectEngine(engine);
                    });
                }
                if (whisper) {
                    connect(button(QStringLiteral("Delete"), QStringLiteral("delete")), &QPushButton::clicked, this, [self, engine] {
                        if (!self)
                            return;
                        QMessageBox box(QMessageBox::Warning, QStringLiteral("Delete %1?").arg(speech::title(engine)),
                                        QStringLiteral("You can download this model again later."), QMessageBox::NoButton, self);
                        QPushButton* remove = box.addButton(QStringLiteral("Delete Model"), QMessageBox::DestructiveRole);
                        box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
                        box.exec();
                        if (self && box.clickedButton() == remove)
                            self->m_actions.deleteModel(engine);
                    });
                }
                break;
            }
        }
        m_engines->addRow(row);
        m_engineRows.push_back(row);
    }
    auto* footnote = smallLabel(QStringLiteral("Downloaded models stay on this computer. Dictation audio is transcribed "
                                               "locally with the selected model."),
                                m_engines);
    footnote->setObjectName(QStringLiteral("dictationEngineFootnote"));
    m_engines->addRow(footnote);
}

} // namespace vl::dictation
