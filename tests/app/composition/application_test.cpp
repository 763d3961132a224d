// The application object's parts: one instance per session with the hand-over of a second
// start's files, the messages between instances, and quitting with its one confirmation, sheets
// and the session manager's question.
#include "app/composition/application.h"
#include "app/capabilities/capability_descriptors.h"
#include "app/updates/update_snapshot.h"

#include "core/capability_catalog.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWidget>

using vl::app::InstanceMessage;
using vl::app::QuitHandling;
using vl::app::SingleInstance;

namespace vl::test {
namespace {

class SingleInstanceTest : public ::testing::Test {
protected:
    QString serverName() const { return folder.filePath(QStringLiteral("instance.sock")); }
    QTemporaryDir folder;
};

TEST_F(SingleInstanceTest, ASecondStartHandsItsFilesToTheRunningInstanceAndDoesNotBecomeOne)
{
    SingleInstance first(serverName());
    ASSERT_EQ(first.claim({{}, QStringLiteral("/home/user")}), SingleInstance::Role::primary);
    QSignalSpy received(&first, &SingleInstance::messageReceived);

    SingleInstance second(serverName());
    const InstanceMessage message{{QStringLiteral("shot.png"), QStringLiteral("/data/notes.txt")},
                                  QStringLiteral("/home/user/Pictures")};
    EXPECT_EQ(second.claim(message), SingleInstance::Role::secondary);

    ASSERT_TRUE(received.wait(5000));
    const auto got = received.front().front().value<InstanceMessage>();
    EXPECT_EQ(got, message);
    EXPECT_EQ(got.files(), (QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/home/user/Pictures/shot.png")),
                                       QUrl::fromLocalFile(QStringLiteral("/data/notes.txt"))}));
}

TEST_F(SingleInstanceTest, TwoStartsInARowAreBothHandedOverInOrder)
{
    SingleInstance first(serverName());
    ASSERT_EQ(first.claim({}), SingleInstance::Role::primary);
    QSignalSpy received(&first, &SingleInstance::messageReceived);

    SingleInstance(serverName()).claim({{QStringLiteral("a.txt")}, QStringLiteral("/x")});
    SingleInstance(serverName()).claim({{QStringLiteral("--quit")}, QStringLiteral("/x")});

    while (received.count() < 2)
        ASSERT_TRUE(received.wait(5000));
    EXPECT_EQ(received.at(0).front().value<InstanceMessage>().arguments, QStringList{QStringLiteral("a.txt")});
    EXPECT_TRUE(received.at(1).front().value<InstanceMessage>().asksToQuit());
}

TEST_F(SingleInstanceTest, ASocketLeftByAnInstanceThatEndedIsReplaced)
{
    QFile stale(serverName());
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();

    SingleInstance instance(serverName());
    EXPECT_EQ(instance.claim({}), SingleInstance::Role::primary);
}

TEST(InstanceMessageTest, RoundTripsAndRefusesWhatIsNotAMessage)
{
    const InstanceMessage message{{QStringLiteral("--quit"), QStringLiteral("a b.txt")}, QStringLiteral("/tmp")};
    EXPECT_EQ(InstanceMessage::decode(message.encode()), message);
    EXPECT_TRUE(message.encode().endsWith('\n'));
    for (const char* line : {"", "not json", "[]", R"({"arguments":"a","workingDirectory":"/"})",
                             R"({"arguments":[1],"workingDirectory":"/"})", R"({"arguments":[]})"}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(InstanceMessage::decode(QByteArray(line)), std::nullopt);
    }
}

TEST(InstanceMessageTest, FilesAreTheArgumentsThatNameLocalFiles)
{
    const InstanceMessage message{{QStringLiteral("-v"), QStringLiteral("../up.txt"), QStringLiteral("file:///abs/f.png"),
                                   QStringLiteral("https://example.org/x"), QStringLiteral("")},
                                  QStringLiteral("/home/user/work")};
    EXPECT_EQ(message.files(), (QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/home/user/up.txt")),
                                            QUrl::fromLocalFile(QStringLiteral("/abs/f.png"))}));
    EXPECT_FALSE(message.isReopen());
    EXPECT_TRUE((InstanceMessage{{}, QStringLiteral("/")}).isReopen());
    EXPECT_TRUE((InstanceMessage{{QStringLiteral("-v")}, QStringLiteral("/")}).isReopen());
}

TEST(InstanceMessageTest, AMessageQuitsOpensFilesOrReopens)
{
    struct Case {
        QStringList arguments;
        const char* outcome;
    };
    const Case cases[] = {
        {{QStringLiteral("--quit")}, "quit"},
        {{QStringLiteral("--quit"), QStringLiteral("a.txt")}, "quit"},
        {{QStringLiteral("a.txt")}, "files"},
        {{}, "reopen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outcome);
        QString outcome;
        QuitHandling quit([] { return QStringList(); }, nullptr, [&] { outcome = QStringLiteral("quit"); });
        vl::app::VellumetApplication::handle(
            InstanceMessage{c.arguments, QStringLiteral("/")}, quit, [&] { outcome = QStringLiteral("reopen"); },
            [&](const QList<QUrl>&) { outcome = QStringLiteral("files"); });
        EXPECT_EQ(outcome, QString::fromLatin1(c.outcome));
    }
}

class QuitHandlingTest : public ::testing::Test {
protected:
    QuitHandling handling()
    {
        return QuitHandling(
            [this] { return reasons; },
            [this](const QStringList& asked) {
                questions.append(asked);
                return answer;
            },
            [this] { ++quits; });
    }

    // A window with a window-modal dialog on screen: a sheet.
    QDialog* sheetOn(QWidget& parent)
    {
        auto* sheet = new QDialog(&parent);
        sheet->setWindowModality(Qt::WindowModal);
        sheet->show();
        return sheet;
    }

    QStringList reasons;
    bool answer = false;
    QList<QStringList> questions;
    int quits = 0;
};

TEST_F(QuitHandlingTest, WithNothingCriticalRunningItQuitsWithoutAsking)
{
    QuitHandling quit = handling();
    EXPECT_TRUE(quit.requestQuit());
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_EQ(quits, 1);
}

TEST_F(QuitHandlingTest, ASheetWithNothingCriticalIsEndedAndItsWindowClosedWithoutAsking)
{
    QWidget window;
    window.show();
    QDialog* sheet = sheetOn(window);
    QuitHandling quit = handling();

    EXPECT_TRUE(quit.requestQuit());

    EXPECT_TRUE(questions.isEmpty());
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(quits, 1);
}

TEST_F(QuitHandlingTest, RefusingLeavesTheSheetOpenAndTheQuestionIsAskedOnce)
{
    QWidget window;
    window.show();
    QDialog* sheet = sheetOn(window);
    reasons = {QStringLiteral("Dictation is still in progress.")};
    QuitHandling quit = handling();

    EXPECT_FALSE(quit.requestQuit());

    EXPECT_EQ(questions, QList<QStringList>{reasons});
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(quits, 0);
    EXPECT_FALSE(quit.isFinishingAConfirmedQuit());

    answer = true;
    EXPECT_TRUE(quit.requestQuit());
    EXPECT_EQ(questions.size(), 2);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(quits, 1);
}

TEST_F(QuitHandlingTest, NestedSheetsAreEndedInnermostFirst)
{
    QWidget window;
    window.show();
    QDialog* outer = sheetOn(window);
    QDialog* inner = sheetOn(*outer);
    QStringList ended;
    QObject::connect(outer, &QDialog::finished, [&] { ended.append(QStringLiteral("outer")); });
    QObject::connect(inner, &QDialog::finished, [&] { ended.append(QStringLiteral("inner")); });
    EXPECT_EQ(QuitHandling::windowsWithSheets(), QList<QWidget*>{&window});

    handling().requestQuit();

    EXPECT_EQ(ended, (QStringList{QStringLiteral("inner"), QStringLiteral("outer")}));
}

TEST_F(QuitHandlingTest, TheSessionsQuitIsCancelledOnlyWhenTheUserRefusesWhileSomethingCriticalRuns)
{
    struct Case {
        bool critical;
        bool interacts;
        bool userQuits;
        bool sessionGoesOn;
        int questions;
    };
    const Case cases[] = {
        {false, true, false, true, 0},
        {true, true, false, false, 1},
        {true, true, true, true, 1},
        {true, false, false, true, 0}, // nothing may be asked
    };
    for (const Case& c : cases) {
        questions.clear();
        reasons = c.critical ? QStringList{QStringLiteral("Busy.")} : QStringList();
        answer = c.userQuits;
        QuitHandling quit = handling();
        EXPECT_EQ(quit.answerSessionQuit(c.interacts), c.sessionGoesOn);
        EXPECT_EQ(questions.size(), c.questions);
    }
}

TEST(QuitConfirmationTest, TheInformativeTextIsTheReasonsAndTheClosingSentence)
{
    EXPECT_EQ(QuitHandling::confirmationText({QStringLiteral("Dictation is still in progress."),
                                              QStringLiteral("The Screenshot Editor has unsaved changes.")}),
              QStringLiteral("Dictation is still in progress. The Screenshot Editor has unsaved changes. "
                             "Quitting now will lose it."));
}

TEST(UpdateInstallationSafetyPolicyTest, QuitReasonsFollowTheCatalogueWhateverOrderTheOperationsStarted)
{
    core::CapabilityCatalog::resetForTesting();
    core::CapabilityCatalog::registerDescriptors(vl::app::builtInCapabilityDescriptors());
    vl::app::UpdateInstallationSafetyPolicy policy;
    EXPECT_TRUE(policy.activeQuitReasons().isEmpty());
    const auto dictation = core::CapabilityCatalog::descriptor(core::Capability::dictation).criticalOperations.front();
    const auto screenGrabs =
        core::CapabilityCatalog::descriptor(core::Capability::screenshotTools).criticalOperations.front();
    policy.activeCriticalOperations.insert(dictation);
    policy.activeCriticalOperations.insert(screenGrabs);
    policy.activeCriticalOperations.insert({QStringLiteral("undeclared"), QStringLiteral("Something else runs.")});
    policy.activeCriticalOperations.insert({QStringLiteral("silent"), std::nullopt});

    EXPECT_EQ(policy.activeQuitReasons(),
              (QStringList{*screenGrabs.quitReason, *dictation.quitReason, QStringLiteral("Something else runs.")}));
    EXPECT_FALSE(policy.isSafeToInstall());
    core::CapabilityCatalog::resetForTesting();
}

} // namespace
} // namespace vl::test
