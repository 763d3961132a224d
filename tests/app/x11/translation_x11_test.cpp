// Translation in the real executable, as a new user would try it, on an X server with openbox, a
// PulseAudio null sink and another application (a text-field window of its own process), with
// Translation on, My language English and Other language Spanish:
// - Super+Space shows the Translate tab; a typed sentence shows its Spanish (read off the screen);
// - Return saves it and selects it in the recent list;
// - Ctrl+Return on another sentence pastes its Spanish into the text-field window;
// - Space reads the saved one aloud: "Stop Reading" shows, the sink plays it, its WAV lies in the
//   user's own speech folder;
// - with Other language Japanese, English text says it can't be translated.
// Pictures of the screen go to the build's screenshots folder.
#include "app/x11/desktop_test.h"
#include "common/test_support.h"
#include "platform/user_defaults.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>
#include <QTest>

#include <sys/stat.h>

namespace vl::test {
namespace {

// The text the screen shows in an area, read by tesseract; the picture goes to the screenshots.
QString screenText(const QRect& area, const QString& name)
{
    return joined(screenLines(area, name, 2, false));
}

class TranslationX11Test : public DesktopTest {
protected:
    void prepare() override
    {
        ASSERT_NO_FATAL_FAILURE(startBus());
        ASSERT_NO_FATAL_FAILURE(startSoundServer());
        writeSettings({QStringLiteral("quickSearch"), QStringLiteral("translation")}, [this](platform::UserDefaults& defaults) {
            defaults.set(QStringLiteral("quickSearchTabOrder"), QStringList{QStringLiteral("translate"), QStringLiteral("search")});
            defaults.set(QStringLiteral("plugin.translation.myLanguage"), QStringLiteral("en"));
            defaults.set(QStringLiteral("plugin.translation.otherLanguage"), otherLanguage);
        });
        ASSERT_NO_FATAL_FAILURE(startTarget(QStringLiteral("Translation paste target")));
        startApplication();
    }

    QJsonArray savedTranslations() const
    {
        QFile file(QDir(home.path()).filePath(QStringLiteral("data/Vellumet/translations/recent-translations.json")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
        return document.isArray() ? document.array() : document.object().value(QStringLiteral("contents")).toArray();
    }

    QString speechFolder() const
    {
        return QDir(environment.value(QStringLiteral("XDG_RUNTIME_DIR"))).filePath(QStringLiteral("Vellumet/TranslatedAudio"));
    }

    bool openPanelOverTarget()
    {
        return QTest::qWaitFor([&] { return targetHasKeyboard(); }, kTimeoutMs) && openPanel();
    }

    // Waits until the panel's text, read off the screen, holds `wanted`.
    bool panelShows(const QRect& panel, const QString& wanted, const QString& name, QString* seen = nullptr)
    {
        QString text;
        const bool shown = QTest::qWaitFor(
            [&] {
                text = screenText(panel, name);
                return text.contains(wanted, Qt::CaseInsensitive);
            },
            kTimeoutMs);
        if (seen)
            *seen = text;
        return shown;
    }

    QString otherLanguage = QStringLiteral("es");
};

TEST_F(TranslationX11Test, ANewUserTranslatesSavesPastesAndHearsASentence)
{
    ASSERT_TRUE(openPanelOverTarget()) << "the panel never took the keyboard: " << errors();
    const auto panel = activeWindowFrame();
    ASSERT_TRUE(panel.has_value());
    QString seen;
    EXPECT_TRUE(panelShows(*panel, QStringLiteral("Type or paste text"), QStringLiteral("translation_x11_empty"), &seen))
        << seen.toStdString();

    // A typed sentence shows its Spanish.
    ASSERT_TRUE(type(QStringLiteral("The cat is sleeping on the red sofa.")));
    ASSERT_TRUE(panelShows(*panel, QStringLiteral("durmiendo"), QStringLiteral("translation_x11_pane"), &seen))
        << "the panel shows: " << seen.toStdString() << "\n" << errors();

    // Return saves it and selects it in the recent list.
    ASSERT_TRUE(key(QStringLiteral("Return")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return savedTranslations().size() == 1; }, kTimeoutMs)) << errors();
    const QJsonObject saved = savedTranslations().at(0).toObject();
    EXPECT_EQ(saved.value(QStringLiteral("translatedText")).toString(), QStringLiteral("El gato está durmiendo en el sofá rojo."));
    EXPECT_EQ(saved.value(QStringLiteral("sourceLanguage")).toString(), QStringLiteral("en"));
    EXPECT_EQ(saved.value(QStringLiteral("targetLanguage")).toString(), QStringLiteral("es"));
    EXPECT_TRUE(panelShows(*panel, QStringLiteral("Recent Translations"), QStringLiteral("translation_x11_recents"), &seen))
        << seen.toStdString();

    // Space reads the saved one aloud: "Stop Reading" shows, the sink plays it, its WAV lies in the
    // user's own folder.
    ASSERT_TRUE(key(QStringLiteral("space")));
    EXPECT_TRUE(panelShows(*panel, QStringLiteral("Stop Reading"), QStringLiteral("translation_x11_reading"), &seen))
        << seen.toStdString() << "\n" << errors();
    EXPECT_TRUE(QTest::qWaitFor([&] { const auto inputs = pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")});
        return inputs && !inputs->isEmpty(); },
                                kTimeoutMs))
        << "nothing plays into the sink: " << errors();
    const QStringList rendered = QDir(speechFolder()).entryList({QStringLiteral("*.wav")}, QDir::Files);
    EXPECT_EQ(rendered.size(), 1) << speechFolder().toStdString();
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(speechFolder()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    if (!rendered.isEmpty()) {
        ASSERT_EQ(::stat(QFile::encodeName(QDir(speechFolder()).filePath(rendered.front())).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }

    // Ctrl+Return on another sentence pastes its Spanish into the text-field window.
    ASSERT_TRUE(type(QStringLiteral("The dog is in the house.")));
    ASSERT_TRUE(panelShows(*panel, QStringLiteral("perro"), QStringLiteral("translation_x11_second"), &seen))
        << seen.toStdString() << "\n" << errors();
    ASSERT_TRUE(key(QStringLiteral("ctrl+Return")));
    EXPECT_TRUE(targetPrinted(QStringLiteral("text: El perro es en la casa.\n")))
        << "the text field shows: " << targetOutput.toStdString() << "\n" << errors();
    EXPECT_EQ(savedTranslations().size(), 2);
}

class TranslationJapaneseX11Test : public TranslationX11Test {
protected:
    void prepare() override
    {
        otherLanguage = QStringLiteral("ja");
        TranslationX11Test::prepare();
    }
};

TEST_F(TranslationJapaneseX11Test, EnglishTextSaysItCannotBeTranslatedIntoJapanese)
{
    ASSERT_TRUE(openPanelOverTarget()) << "the panel never took the keyboard: " << errors();
    const auto panel = activeWindowFrame();
    ASSERT_TRUE(panel.has_value());
    ASSERT_TRUE(type(QStringLiteral("The cat is sleeping on the red sofa.")));
    QString seen;
    EXPECT_TRUE(panelShows(*panel, QStringLiteral("into Japanese on this computer"), QStringLiteral("translation_x11_japanese"),
                           &seen))
        << "the panel shows: " << seen.toStdString() << "\n" << errors();
}

} // namespace
} // namespace vl::test
