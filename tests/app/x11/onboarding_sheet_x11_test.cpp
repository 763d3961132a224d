// The first start of the real executable on an X server with openbox, a fresh profile: the
// onboarding opens over the settings window, in its middle, so that the window's sidebar shows
// beside it rather than hidden under it (the window manager places the settings window only
// after the onboarding first showed).
#include "app/x11/desktop_test.h"
#include "app/x11/desktop_tools.h"

#include "common/test_support.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>

#include <cstdlib>

namespace vl::test {
namespace {

class OnboardingSheetX11Test : public DesktopTest {
protected:
    // The program's top-level window named `name` and where it lies (client area, root
    // coordinates), as the X server's window tree has it: the onboarding dialog is a transient
    // window that xdotool's search does not report.
    struct ProgramWindow {
        qulonglong id = 0;
        QRect place;
    };
    static std::optional<ProgramWindow> programWindow(const QString& name)
    {
        QProcess tree;
        tree.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
        if (!tree.waitForFinished(kTimeoutMs))
            return std::nullopt;
        // `0x400009 "Vellumet": ("vellumet" "Vellumet")  620x600+1+20  +300+132`
        static const QRegularExpression line(QStringLiteral("(0x[0-9a-f]+) \"([^\"]*)\": \\(\"vellumet\" \"Vellumet\"\\)\\s+"
                                                            "(\\d+)x(\\d+)[+-]\\d+[+-]\\d+\\s+\\+(-?\\d+)\\+(-?\\d+)"));
        for (const QString& text : QString::fromUtf8(tree.readAllStandardOutput()).split(u'\n')) {
            const auto match = line.match(text);
            if (match.hasMatch() && match.captured(2) == name)
                return ProgramWindow{match.captured(1).toULongLong(nullptr, 16),
                                     QRect(match.captured(5).toInt(), match.captured(6).toInt(), match.captured(3).toInt(),
                                           match.captured(4).toInt())};
        }
        return std::nullopt;
    }
};

} // namespace

TEST_F(OnboardingSheetX11Test, TheOnboardingOpensInTheMiddleOfTheSettingsWindow)
{
    // No settings written: the onboarding has not run yet.
    ASSERT_NO_FATAL_FAILURE(startApplication());
    std::optional<QRect> sheet;
    std::optional<QRect> settings;
    // Both windows show; the settings window is named after its page. Once the window manager has
    // placed the settings window its place stays, and the sheet, which the program moves to the
    // middle of the settings window whenever that moves, ends in the middle of that place; one
    // that stays where it first showed never gets there. Their places are read after both were
    // seen placed, so that neither is one from before.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto sheetWindow = programWindow(QStringLiteral("Vellumet"));
            const auto settingsWindow = programWindow(QStringLiteral("Account"));
            if (!sheetWindow || !settingsWindow || !placedByWindowManager(settingsWindow->id)
                || !placedByWindowManager(sheetWindow->id))
                return false;
            const auto sheetNow = programWindow(QStringLiteral("Vellumet"));
            const auto settingsNow = programWindow(QStringLiteral("Account"));
            sheet = sheetNow ? std::optional<QRect>(sheetNow->place) : std::nullopt;
            settings = settingsNow ? std::optional<QRect>(settingsNow->place) : std::nullopt;
            return sheet && settings && std::abs(sheet->center().x() - settings->center().x()) <= 40;
        },
        kTimeoutMs))
        << "onboarding " << (sheet ? sheet->x() : -1) << "," << (sheet ? sheet->y() : -1) << " settings "
        << (settings ? settings->x() : -1) << "," << (settings ? settings->y() : -1) << errors();
    saveScreenArea(QGuiApplication::primaryScreen()->geometry(), QStringLiteral("onboarding_sheet_first_start"));
    EXPECT_LE(std::abs(sheet->center().y() - settings->center().y()), 40);
    // The sidebar (the window's leading 240 pixels) is not under the onboarding.
    EXPECT_GE(sheet->left(), settings->left() + 240) << sheet->left() << " " << settings->left();
    EXPECT_EQ(application.state(), QProcess::Running) << errors();
}

} // namespace vl::test
