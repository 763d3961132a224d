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
        ASSERT_NO_FATAL_FAILURE(startPasteTarget());
        // The panel's showing and hiding, for a failure's message.
        environment.insert(QStringLiteral("VL_LOG_DEBUG"), QStringLiteral("1"));
        startApplication();
    }

    // What the program logged of its panel: why it closed, if it did.
    std::string panelLines()
    {
        QStringList lines;
        for (const QString& line : log().split(QLatin1Char('\n')))
            if (line.contains(QStringLiteral("panel")))
                lines << line;
        return lines.join(QLatin1Char('\n')).toStdString();
    }

    // The other application, which pastes go to.
    virtual void startPasteTarget() { startTarget(QStringLiteral("Translation paste target")); }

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

    // Opens the panel over the other application, types the text and waits until the panel shows
    // `wanted`; the panel's frame, none (with a recorded failure) when any step failed.
    std::optional<QRect> translateInPanel(const QString& text, const QString& wanted, const QString& name)
    {
        if (!openPanelOverTarget()) {
            ADD_FAILURE() << "the panel never took the keyboard: " << errors();
            return std::nullopt;
        }
        const auto panel = activeWindowFrame();
        QString seen;
        if (!panel || !type(text) || !panelShows(*panel, wanted, name, &seen)) {
            ADD_FAILURE() << "the panel shows: " << seen.toStdString() << "\n" << errors();
            return std::nullopt;
        }
        return panel;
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
    // user's own folder. "Stop Reading" shows only while the sentence plays, a few seconds, which is
    // less than one reading of the screen can take on a loaded machine.
    ASSERT_NO_FATAL_FAILURE(followSoundEvents());
    ASSERT_TRUE(key(QStringLiteral("space")));
    EXPECT_TRUE(readWhilePhotographing(*panel, QStringLiteral("Stop Reading"), QStringLiteral("translation_x11_reading"), false, &seen))
        << seen.toStdString() << "\n" << errors();
    EXPECT_TRUE(soundEvent(QStringLiteral("'new' on sink-input"))) << "nothing plays into the sink: " << errors();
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

// The target menu is the panel's own: opening it and choosing in it keeps the panel, its text and
// the keyboard; it offers what this computer can translate Spanish into.
TEST_F(TranslationX11Test, TheTargetMenuKeepsThePanelAndOffersTheInstalledPairs)
{
    const auto panel = translateInPanel(QStringLiteral("El gato duerme en el sofá rojo mientras los niños juegan."),
                                        QStringLiteral("cat sleeps"), QStringLiteral("translation_x11_spanish"));
    ASSERT_TRUE(panel.has_value());
    QString seen;

    // The target menu shows "English"; a click on it opens the menu over the panel.
    std::optional<QRect> target;
    QStringList words;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            words.clear();
            for (const ScreenLine& word : screenWords(*panel)) {
                words << word.text;
                if (word.text.startsWith(QStringLiteral("English")))
                    target = word.frame;
            }
            return target.has_value();
        },
        kTimeoutMs))
        << "no target menu on the panel: " << words.join(QLatin1Char(' ')).toStdString();
    ASSERT_TRUE(xdotoolOutput({QStringLiteral("mousemove"), QString::number(target->center().x()),
                               QString::number(target->center().y()), QStringLiteral("click"), QStringLiteral("1")}));
    // The menu drops below its button.
    const QRect below(target->left() - 40, target->bottom(), 320, 260);
    std::optional<QRect> french;
    const bool opened = QTest::qWaitFor(
        [&] {
            words.clear();
            for (const ScreenLine& word : screenWords(below, 3)) {
                words << word.text;
                if (word.text == QStringLiteral("French"))
                    french = word.frame;
            }
            return french.has_value();
        },
        kTimeoutMs);
    saveScreenArea(panel->united(below), QStringLiteral("translation_x11_target_menu"));
    ASSERT_TRUE(opened) << "the target menu did not open, or offers no French: " << words.join(QLatin1Char(' ')).toStdString()
                        << "\n" << panelLines();
    // What this computer translates Spanish into, and nothing it cannot.
    EXPECT_TRUE(words.contains(QStringLiteral("Portuguese"))) << words.join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(words.contains(QStringLiteral("Japanese"))) << words.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(panelHasKeyboard()) << "the panel lost the keyboard to its own menu";

    // Choosing French: the panel stays, with the typed text, and shows the French.
    ASSERT_TRUE(xdotoolOutput({QStringLiteral("mousemove"), QString::number(french->center().x()),
                               QString::number(french->center().y()), QStringLiteral("click"), QStringLiteral("1")}));
    EXPECT_TRUE(panelShows(*panel, QStringLiteral("chat dort"), QStringLiteral("translation_x11_french"), &seen))
        << "the panel shows: " << seen.toStdString() << "\n" << errors();
    EXPECT_TRUE(panelHasKeyboard());
    EXPECT_TRUE(seen.contains(QStringLiteral("gato"))) << "the typed text is gone: " << seen.toStdString();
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

// A terminal in front: Save and Paste sends the terminal's own paste keys (a default xterm pastes
// the primary selection with Shift+Insert, where the program offers the text too), and the Spanish
// reaches the program that reads the terminal, before the clipboard is put back.
class TranslationTerminalX11Test : public TranslationX11Test {
protected:
    void startPasteTarget() override
    {
        // A default xterm; what reaches it goes, as it comes, into a file.
        terminalOutput = home.filePath(QStringLiteral("terminal.txt"));
        target.start(QStringLiteral("xterm"), terminalReaderArguments(QStringLiteral("Terminal paste target"), terminalOutput));
        ASSERT_TRUE(target.waitForStarted(kTimeoutMs));
        ASSERT_TRUE(QTest::qWaitFor([&] { return targetHasKeyboard(); }, kTimeoutMs)) << "xterm did not take the keyboard";
    }

    QString terminalText() const { return terminalReaderText(terminalOutput); }

    QString terminalOutput;
};

TEST_F(TranslationTerminalX11Test, SaveAndPasteReachesATerminal)
{
    ASSERT_TRUE(translateInPanel(QStringLiteral("The dog is in the house."), QStringLiteral("perro"),
                                 QStringLiteral("translation_x11_terminal")));
    ASSERT_TRUE(key(QStringLiteral("ctrl+Return")));
    // The terminal has the keyboard again, and its program reads the text as it arrives.
    ASSERT_TRUE(QTest::qWaitFor([&] { return targetHasKeyboard(); }, kTimeoutMs)) << errors();
    EXPECT_TRUE(QTest::qWaitFor([&] { return terminalText() == QStringLiteral("El perro es en la casa."); }, kTimeoutMs))
        << "the terminal's program read: " << terminalText().toStdString() << "\n" << log().toStdString();
    EXPECT_TRUE(logged(QStringLiteral("paste chord terminal=true selection=true"))) << log().toStdString();
    EXPECT_EQ(savedTranslations().size(), 1);
    saveScreenArea(QGuiApplication::primaryScreen()->geometry(), QStringLiteral("translation_x11_terminal_pasted"));
}

} // namespace
} // namespace vl::test
