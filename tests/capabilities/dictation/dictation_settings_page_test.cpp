// The Dictation settings page over the engine as the program builds it (simulated microphone and
// recogniser, folders of the test's own): the engine rows for each model state, the automatic
// language note, and the recording length locked while a dictation records.
#include "capabilities/dictation/settings/dictation_settings_page.h"

#include "common/test_support.h"
#include "platform/user_defaults.h"
#include "platform/workspace/simulated_workspace.h"
#include "settings/widgets/settings_dropdown.h"
#include "shortcuts/text_pasting.h"
#include "speech/dictation_stack.h"
#include "support/manual_scheduler.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using vl::speech::DictationTranscriptionEngine;

class PageInertPaster final : public vl::shortcuts::TextPasting {
public:
    void paste(const QString&, bool) override {}
    void pressPaste() override {}
    void deleteBackward(int) override {}
};

class DictationSettingsPageTest : public ::testing::Test {
protected:
    DictationSettingsPageTest()
        : defaults(root.filePath(QStringLiteral("settings.json"))), settings(defaults)
    {
        auto microphone = std::make_unique<vl::platform::SimulatedAudioCapture>();
        microphone->format = {16000, 1, vl::platform::AudioSampleType::int16};
        vl::speech::DictationStackInputs inputs{settings, paster, nullptr, workspace, scheduler, std::move(microphone),
                                                std::make_unique<vl::platform::SimulatedSpeechRecognizer>(), true,
                                                [] { return true; }, [] { return true; }, [] { return true; },
                                                [] { return true; }, QStringLiteral("1.0")};
        inputs.recordingsFolder = root.filePath(QStringLiteral("recordings"));
        inputs.modelsRoot = root.filePath(QStringLiteral("models"));
        inputs.recoveryFile = root.filePath(QStringLiteral("last-dictation.txt"));
        stack = vl::speech::makeDictationStack(std::move(inputs));
        vl::dictation::DictationSettingsPage::Environment environment;
        environment.onDeviceLanguages = [] { return QStringList{QStringLiteral("en-US")}; };
        environment.firstPreferredLanguage = [] { return std::optional<QString>(QStringLiteral("en-US")); };
        environment.automaticLocale = [] { return QStringLiteral("en-US"); };
        environment.microphoneOutstanding = [this] { return microphoneOutstanding; };
        page = std::make_unique<vl::dictation::DictationSettingsPage>(*stack->actions, std::move(environment));
        page->resize(640, 720);
    }

    // What the row of an engine offers: the names of its controls, without the row's prefix.
    QStringList controls(DictationTranscriptionEngine engine) const
    {
        QStringList names;
        QWidget* row = page->engineRow(engine);
        if (!row)
            return names;
        const QString prefix = row->objectName() + QLatin1Char('.');
        for (QWidget* child : row->findChildren<QWidget*>())
            if (child->objectName().startsWith(prefix) && !child->isHidden())
                names << child->objectName().mid(prefix.size());
        names.sort();
        return names;
    }

    QTemporaryDir root;
    vl::platform::UserDefaults defaults;
    vl::speech::DictationSettings settings;
    PageInertPaster paster;
    vl::platform::SimulatedWorkspace workspace;
    vl::support::ManualScheduler scheduler;
    std::unique_ptr<vl::speech::DictationStack> stack;
    bool microphoneOutstanding = false;
    std::unique_ptr<vl::dictation::DictationSettingsPage> page;
};

TEST_F(DictationSettingsPageTest, EngineRowsFollowTheModelStates)
{
    EXPECT_EQ(controls(DictationTranscriptionEngine::appleSpeech), QStringList{QStringLiteral("selected")});
    auto& models = *stack->models;
    const bool available = models.isAvailable();
    if (available) {
        EXPECT_EQ(controls(DictationTranscriptionEngine::whisperCppTurbo), QStringList{QStringLiteral("download")});
        models.reportProgress(DictationTranscriptionEngine::whisperCppTurbo, 0.4);
        ASSERT_EQ(controls(DictationTranscriptionEngine::whisperCppTurbo), QStringList{QStringLiteral("progress")});
        auto* bar = page->engineRow(DictationTranscriptionEngine::whisperCppTurbo)
                        ->findChild<QProgressBar*>(QStringLiteral("dictationEngine.whisperCppTurbo.progress"));
        EXPECT_EQ(bar->value(), 400);
        EXPECT_EQ(bar->width(), 140);
    }
    // A build without the whisper.cpp runtime says so in place of Download.
    models.markUnavailable();
    EXPECT_EQ(controls(DictationTranscriptionEngine::whisperCppTurbo), QStringList{QStringLiteral("unavailable")});
    EXPECT_EQ(controls(DictationTranscriptionEngine::appleSpeech), QStringList{QStringLiteral("selected")});
    page->grab().save(vl::test::screenshotPath(QStringLiteral("dictation-settings")));
}

TEST_F(DictationSettingsPageTest, TheAutomaticNoteAndTheSetupGroup)
{
    page->show();
    const struct {
        QString language;
        bool note;
    } cases[] = {{QStringLiteral("auto"), true}, {QString(), true}, {QStringLiteral("en-US"), false}};
    for (const auto& c : cases) {
        settings.setLanguage(c.language);
        page->refresh();
        EXPECT_EQ(page->automaticNote()->isVisible(), c.note) << c.language.toStdString();
    }
    settings.setLanguage(QStringLiteral("auto"));
    page->refresh();
    EXPECT_TRUE(page->automaticNote()->text().contains(QStringLiteral("PocketSphinx"))) << page->automaticNote()->text().toStdString();
    EXPECT_FALSE(page->setupRequired()->isVisible());
    microphoneOutstanding = true;
    page->refresh();
    EXPECT_TRUE(page->setupRequired()->isVisible());
}

TEST_F(DictationSettingsPageTest, TheRecordingLengthIsLockedWhileRecording)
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
}

} // namespace
