// The Dictation settings page over the engine's real settings, model manager (with a download
// the test finishes or fails) and dictation service (simulated microphone and recogniser), in a
// catalogue that holds Dictation's own declaration: the rows of each engine in each model state,
// the control with its two shortcut rows, "Setup required" for a missing microphone only while
// Dictation is on, the automatic language note, the recording length locked while recording, and
// the clipboard preference.
#include "capabilities/dictation/dictation_descriptor.h"
#include "capabilities/dictation/settings/dictation_settings_page.h"

#include "common/test_support.h"
#include "core/capability_catalog.h"
#include "core/capability_fixture.h"
#include "foundation/file_manager.h"
#include "foundation/shell_preferences.h"
#include "platform/user_defaults.h"
#include "platform/workspace/simulated_workspace.h"
#include "settings/fixtures/shortcut_editor_stand_in.h"
#include "settings/fixtures/simulated_permission_state.h"
#include "settings/fixtures/simulated_settings_app_model.h"
#include "settings/plugins/plugin_preference_store.h"
#include "settings/widgets/settings_dropdown.h"
#include "settings/widgets/settings_group.h"
#include "shortcuts/text_pasting.h"
#include "speech/completed_audio_transcribing.h"
#include "speech/dictation/dictation_transcription_coordinator.h"
#include "speech/dictation_stack.h"
#include "speech/parked.h"
#include "speech/whisper/whisper_cpp_model.h"
#include "speech/whisper/whisper_cpp_model_downloader.h"
#include "support/manual_scheduler.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using vl::speech::DictationModelInstallationState;
using vl::speech::DictationTranscriptionEngine;

class PageInertPaster final : public vl::shortcuts::TextPasting {
public:
    void paste(const QString&, bool) override {}
    void pressPaste() override {}
    void deleteBackward(int) override {}
};

// A model download that waits until the test finishes or fails it.
class PageHeldDownload final : public vl::speech::DictationModelDownloading {
public:
    QCoro::Task<QString> download(QString, QString folder, std::function<void(double)> progress,
                                  vl::support::CancellationToken) override
    {
        lastFolder = folder;
        report = std::move(progress);
        co_return co_await parked;
    }
    vl::speech::Parked<QString> parked;
    std::function<void(double)> report;
    QString lastFolder;
};

// The catalogue with Dictation's own declaration, registered before anything reads it; the
// fixture catalogue again afterwards.
struct PageCatalog {
    PageCatalog()
    {
        auto descriptors = vl::test::fixtureDescriptors();
        for (auto& descriptor : descriptors)
            if (descriptor.capability == vl::core::Capability::dictation)
                descriptor = vl::dictation::dictationDescriptor();
        vl::core::CapabilityCatalog::resetForTesting();
        vl::core::CapabilityCatalog::registerDescriptors(std::move(descriptors));
    }
    ~PageCatalog() { vl::test::registerFixtureCatalog(); }
};

class DictationSettingsPageTest : public ::testing::Test, private PageCatalog {
protected:
    DictationSettingsPageTest()
        : defaults(root.filePath(QStringLiteral("settings.json"))), settings(defaults), store(defaults)
    {
        shell = std::make_unique<vl::foundation::ShellPreferences>(
            defaults, std::set<vl::core::Capability>{vl::core::Capability::dictation}, vl::core::PluginCompatibility{15});
        model = std::make_unique<vl::settings::SimulatedSettingsAppModel>(store, *shell, permissions, scheduler);

        auto microphone = std::make_unique<vl::platform::SimulatedAudioCapture>();
        microphone->format = {16000, 1, vl::platform::AudioSampleType::int16};
        vl::speech::DictationStackInputs inputs{settings, paster, nullptr, workspace, scheduler, std::move(microphone),
                                                std::make_unique<vl::platform::SimulatedSpeechRecognizer>(), true,
                                                [] { return true; }, [] { return true; }, [] { return true; },
                                                [] { return true; }, QStringLiteral("1.0")};
        inputs.recordingsFolder = root.filePath(QStringLiteral("recordings"));
        inputs.modelsRoot = root.filePath(QStringLiteral("stack-models"));
        inputs.recoveryFile = root.filePath(QStringLiteral("last-dictation.txt"));
        stack = vl::speech::makeDictationStack(std::move(inputs));

        // The engine rows over a model manager whose download the test holds.
        download = std::make_shared<PageHeldDownload>();
        models = std::make_unique<vl::speech::DictationModelManager>(root.filePath(QStringLiteral("models")),
                                                                     vl::foundation::FileManager::standard(), download);
        models->refreshInstallationStates();
        coordinator = std::make_unique<vl::speech::DictationTranscriptionCoordinator>(
            [this] { return settings.transcriptionEngine(); }, *models, nullptr, [] { return true; },
            [](QString) -> QCoro::Task<std::shared_ptr<vl::speech::UnloadableCompletedAudioTranscribing>> {
                std::shared_ptr<vl::speech::UnloadableCompletedAudioTranscribing> none;
                co_return none;
            },
            std::make_shared<vl::speech::SchedulerDictationRuntimeIdleScheduler>(scheduler), 300,
            [] { return QStringLiteral("en-US"); });
        actions = std::make_unique<vl::speech::DictationSettingsActions>(settings, stack->service.get(), *models,
                                                                         *coordinator);
        makePage();
    }

    ~DictationSettingsPageTest() override { page.reset(); }

    void makePage()
    {
        page.reset();
        vl::dictation::DictationSettingsPage::Environment environment;
        environment.model = model.get();
        environment.shortcutEditors = vl::test::shortcutEditorStandIns();
        environment.onDeviceLanguages = [] {
            return QStringList{QStringLiteral("fr-FR"), QStringLiteral("en-US"), QStringLiteral("de-DE")};
        };
        environment.firstPreferredLanguage = [this] { return preferred; };
        environment.automaticLocale = [] { return QStringLiteral("en-US"); };
        environment.outstandingMicrophone = [this] { return outstanding; };
        environment.openSection = [this](const vl::core::SettingsSection& section) { opened << section.launchToken; };
        page = std::make_unique<vl::dictation::DictationSettingsPage>(*actions, std::move(environment));
        page->resize(700, 1300);
        page->show();
    }

    // What the row of an engine offers: its shown controls, without the row's prefix.
    QStringList controls(DictationTranscriptionEngine engine) const
    {
        QStringList names;
        QWidget* row = page->engineRow(engine);
        if (!row)
            return names;
        const QString prefix = row->objectName() + QLatin1Char('.');
        for (QWidget* child : row->findChildren<QWidget*>())
            if (child->objectName().startsWith(prefix) && child->isVisibleTo(row)
                && !QStringList{QStringLiteral("title"), QStringLiteral("detail")}.contains(child->objectName().mid(prefix.size())))
                names << child->objectName().mid(prefix.size());
        names.sort();
        return names;
    }

    QPushButton* button(DictationTranscriptionEngine engine, const QString& action) const
    {
        return page->findChild<QPushButton*>(page->engineRow(engine)->objectName() + QLatin1Char('.') + action);
    }

    // A model folder as a finished download leaves it: the catalogue's file at its full size.
    QString installedModelFolder() const
    {
        const QString folder = models->engineFolder(DictationTranscriptionEngine::whisperCppTurbo) + QStringLiteral("/large-v3-turbo");
        QDir().mkpath(folder);
        QFile file(folder + QLatin1Char('/') + vl::speech::largeV3TurboFileName);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_TRUE(file.resize(vl::speech::largeV3TurboByteCount)); // sparse: no disk is used
        return folder;
    }

    QTemporaryDir root;
    vl::platform::UserDefaults defaults;
    vl::speech::DictationSettings settings;
    vl::settings::PluginPreferenceStore store;
    std::unique_ptr<vl::foundation::ShellPreferences> shell;
    vl::settings::SimulatedPermissionState permissions;
    PageInertPaster paster;
    vl::platform::SimulatedWorkspace workspace;
    vl::support::ManualScheduler scheduler;
    std::unique_ptr<vl::settings::SimulatedSettingsAppModel> model;
    std::unique_ptr<vl::speech::DictationStack> stack;
    std::shared_ptr<PageHeldDownload> download;
    std::unique_ptr<vl::speech::DictationModelManager> models;
    std::unique_ptr<vl::speech::DictationTranscriptionCoordinator> coordinator;
    std::unique_ptr<vl::speech::DictationSettingsActions> actions;
    std::optional<QString> preferred = QStringLiteral("en-US");
    std::vector<vl::core::MacPermission> outstanding;
    QStringList opened;
    std::unique_ptr<vl::dictation::DictationSettingsPage> page;
};

TEST_F(DictationSettingsPageTest, EngineRowsFollowEachModelState)
{
    const auto whisper = DictationTranscriptionEngine::whisperCppTurbo;
    const auto apple = DictationTranscriptionEngine::appleSpeech;
    const auto press = [this, whisper](const QString& action) {
        QPushButton* shown = button(whisper, action);
        ASSERT_NE(shown, nullptr);
        shown->click();
    };
    auto* row = static_cast<vl::dictation::DictationTranscriptionEngineRow*>(page->engineRow(whisper));
    // Each step is what the user or the download does; then the two rows show these controls.
    // PocketSphinx never offers Download, Retry or Delete.
    const struct {
        const char* state;
        std::function<void()> step;
        QStringList apple;
        QStringList whisper;
    } steps[] = {
        {"before a download", [] {}, {"selected"}, {"download"}},
        {"downloading",
         [&] {
             press(QStringLiteral("download"));
             ASSERT_TRUE(download->report);
             download->report(0.4);
             QCoreApplication::processEvents(); // the progress arrives queued
             auto* bar = page->findChild<QProgressBar*>(QStringLiteral("dictationEngine.whisperCppTurbo.progress"));
             EXPECT_EQ(bar->value(), 400);
             EXPECT_EQ(bar->width(), 140);
         },
         {"selected"}, {"progress"}},
        {"failed",
         [&] {
             download->parked.fail(std::make_exception_ptr(
                 vl::speech::NetworkError(-1009, QStringLiteral("The Internet connection appears to be offline."))));
             auto* message = page->findChild<QLabel*>(QStringLiteral("dictationEngine.whisperCppTurbo.message"));
             EXPECT_EQ(message->text(), QStringLiteral("The Internet connection appears to be offline."));
             EXPECT_GT(message->palette().color(message->foregroundRole()).red(), 200) << "in red";
         },
         {"selected"}, {"message", "retry"}},
        {"downloading again",
         [&] {
             download->parked = {};
             press(QStringLiteral("retry"));
         },
         {"selected"}, {"progress"}},
        {"installed", [&] { download->parked.resume(installedModelFolder()); }, {"selected"}, {"delete", "use"}},
        {"installed and in use",
         [&] {
             press(QStringLiteral("use"));
             EXPECT_EQ(settings.transcriptionEngine(), whisper);
             page->grab().save(vl::test::screenshotPath(QStringLiteral("dictation-settings-whisper-selected")));
         },
         {"use"}, {"delete", "selected"}},
        {"deletion cancelled",
         [&] {
             press(QStringLiteral("delete"));
             ASSERT_NE(row->deletionConfirmation(), nullptr);
             EXPECT_EQ(row->deletionConfirmation()->text(), QStringLiteral("Delete Whisper Large v3 Turbo (Fast)?"));
             EXPECT_EQ(row->deletionConfirmation()->informativeText(), QStringLiteral("You can download this model again later."));
             for (QAbstractButton* choice : row->deletionConfirmation()->buttons())
                 if (choice->text() == QStringLiteral("Cancel"))
                     choice->click();
             QCoreApplication::processEvents();
         },
         {"use"}, {"delete", "selected"}},
        {"deleted",
         [&] {
             press(QStringLiteral("delete"));
             ASSERT_NE(row->deletionConfirmation(), nullptr);
             row->deletionConfirmation()->findChild<QPushButton*>(QStringLiteral("dictationEngine.whisperCppTurbo.deleteModel"))->click();
             EXPECT_EQ(settings.transcriptionEngine(), apple) << "PocketSphinx is used again";
         },
         {"selected"}, {"download"}},
        // Known before any page is made, in a build without the whisper.cpp runtime.
        {"no whisper.cpp runtime",
         [&] {
             models->markUnavailable();
             page->refresh();
             EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("dictationEngine.whisperCppTurbo.unavailable"))->text(),
                       QStringLiteral("Not available in this build"));
             // What this build cannot run is not recommended beside it.
             EXPECT_TRUE(page->findChild<QWidget*>(QStringLiteral("dictationEngine.recommended"))->isHidden());
         },
         {"selected"}, {"unavailable"}},
    };
    for (const auto& step : steps) {
        step.step();
        EXPECT_EQ(controls(apple), step.apple) << step.state;
        EXPECT_EQ(controls(whisper), step.whisper) << step.state;
    }
    EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("dictationEngine.appleSpeech.title"))->text(), QStringLiteral("PocketSphinx"));
    EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("dictationEngine.appleSpeech.detail"))->text(),
              QStringLiteral("Built in · No model download"));
    page->grab().save(vl::test::screenshotPath(QStringLiteral("dictation-settings")));
}

TEST_F(DictationSettingsPageTest, TheControlListsBothShortcutsAndThePreferenceGroupPutsTheClipboardBack)
{
    ASSERT_NE(page->capabilityControl(), nullptr);
    QWidget* commands = page->capabilityControl()->commands();
    ASSERT_NE(commands, nullptr);
    QStringList rows;
    for (QLabel* label : commands->findChildren<QLabel*>())
        if (label->objectName().startsWith(QStringLiteral("test.shortcutEditor.")))
            rows << label->objectName().mid(int(qstrlen("test.shortcutEditor.")));
    EXPECT_EQ(rows, (QStringList{QStringLiteral("dictation"), QStringLiteral("cancelDictation")}));
    // The page's groups run in this order below the control.
    QStringList groups;
    for (QWidget* group : page->findChildren<vl::settings::SettingsGroup*>())
        if (group->isVisibleTo(page.get()) && static_cast<vl::settings::SettingsGroup*>(group)->title())
            groups << *static_cast<vl::settings::SettingsGroup*>(group)->title();
    EXPECT_EQ(groups, (QStringList{QStringLiteral("Commands"), QStringLiteral("Language"), QStringLiteral("Transcription model"),
                                   QStringLiteral("Recording length"), QStringLiteral("Inserting")}));

    // "Put the clipboard back after inserting", on by default, stored under the plugin key.
    auto* toggle = page->findChild<QAbstractButton*>(QStringLiteral("plugin.dictation.restoresClipboard"));
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->accessibleName(), QStringLiteral("Put the clipboard back after inserting"));
    EXPECT_TRUE(toggle->isChecked());
    toggle->click();
    EXPECT_EQ(defaults.strictBool(QStringLiteral("plugin.dictation.restoresClipboard")), false);
}

TEST_F(DictationSettingsPageTest, SetupRequiredShowsOnlyWhileOnWithTheMicrophoneMissing)
{
    const struct {
        bool on;
        bool missing;
        bool shown;
    } cases[] = {{true, false, false}, {true, true, true}, {false, true, false}, {false, false, false}};
    for (const auto& c : cases) {
        model->setCapability(vl::core::Capability::dictation, c.on);
        outstanding = c.missing ? std::vector<vl::core::MacPermission>{vl::core::MacPermission::microphone}
                                : std::vector<vl::core::MacPermission>{};
        page->refresh();
        EXPECT_EQ(page->setupRequired()->isVisible(), c.shown) << c.on << c.missing;
    }
    model->setCapability(vl::core::Capability::dictation, true);
    outstanding = {vl::core::MacPermission::microphone};
    page->refresh();
    EXPECT_EQ(page->setupRequiredLabel()->text(),
              QStringLiteral("Dictation needs Microphone access before its shortcut can record and paste."));
    auto* open = page->setupRequired()->findChild<QPushButton*>();
    ASSERT_NE(open, nullptr);
    open->click();
    EXPECT_EQ(opened, QStringList{QStringLiteral("permissions")});
}

TEST_F(DictationSettingsPageTest, TheAutomaticNoteAndTheLanguages)
{
    // Automatic first, then the recogniser's locales by their names.
    QStringList values;
    for (int i = 0; i < page->languageDropdown()->count(); ++i)
        values << page->languageDropdown()->itemData(i).toString();
    EXPECT_EQ(values, (QStringList{QStringLiteral("auto"), QStringLiteral("en-US"), QStringLiteral("fr-FR"),
                                   QStringLiteral("de-DE")}))
        << "sorted by the languages' names: English, French, German";
    EXPECT_EQ(page->languageDropdown()->itemText(0), QStringLiteral("Automatic"));

    const struct {
        QString language;
        std::optional<QString> preferred;
        const char* note;
    } cases[] = {
        {QStringLiteral("auto"), QStringLiteral("en-GB"), "With PocketSphinx, Automatic uses your computer’s language."},
        {QString(), std::nullopt, "With PocketSphinx, Automatic uses your computer’s language."},
        {QStringLiteral("auto"), QStringLiteral("ja-JP"),
         "With PocketSphinx, Automatic uses English: on-device speech doesn’t support your computer’s language."},
        {QStringLiteral("en-US"), QStringLiteral("en-US"), nullptr},
    };
    for (const auto& c : cases) {
        settings.setLanguage(c.language);
        preferred = c.preferred;
        page->refresh();
        EXPECT_EQ(page->automaticNote()->isVisible(), c.note != nullptr) << c.language.toStdString();
        if (c.note) {
            EXPECT_EQ(page->automaticNote()->text(), QString::fromUtf8(c.note));
        }
    }
    // Choosing a language writes the setting and the service's selection.
    page->languageDropdown()->selectionChosen(QStringLiteral("fr-FR"));
    EXPECT_EQ(settings.language(), QStringLiteral("fr-FR"));
    EXPECT_EQ(stack->service->selectedLanguage(), QStringLiteral("fr-FR"));
    EXPECT_FALSE(page->automaticNote()->isVisible());
}

TEST_F(DictationSettingsPageTest, TheRecordingLengthIsLockedWhileRecordingOrTranscribing)
{
    EXPECT_TRUE(page->durationDropdown()->isEnabled());
    stack->service->startDictationRecording();
    ASSERT_EQ(stack->service->phase().kind, vl::speech::DictationPhase::Kind::recording);
    EXPECT_FALSE(page->durationDropdown()->isEnabled());
    stack->service->cancelDictation();
    EXPECT_TRUE(page->durationDropdown()->isEnabled());
    page->durationDropdown()->selectionChosen(int(vl::speech::DictationDurationLimit::unlimited));
    EXPECT_EQ(settings.durationLimit(), vl::speech::DictationDurationLimit::unlimited);
    EXPECT_EQ(stack->service->durationLimit(), vl::speech::DictationDurationLimit::unlimited);
    QStringList labels;
    for (int i = 0; i < page->durationDropdown()->count(); ++i)
        labels << page->durationDropdown()->itemText(i);
    EXPECT_EQ(labels, (QStringList{QStringLiteral("5 minutes"), QStringLiteral("10 minutes"), QStringLiteral("15 minutes"),
                                   QStringLiteral("30 minutes"), QStringLiteral("60 minutes"), QStringLiteral("No limit")}));
}

} // namespace
