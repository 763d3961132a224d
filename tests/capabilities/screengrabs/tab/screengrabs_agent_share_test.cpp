#include "screengrabs_tab_test_support.h"

#include <QDir>

#include <gtest/gtest.h>

namespace vl::screengrabs {
namespace {

using tabtest::TabFixture;
using A = ScreengrabAction;
using AK = AgentDocumentRow::Kind;
using SK = ShareRow::Kind;
using Outcome = ScreengrabAgentDocuments::StartOutcome;

class ScreengrabsAgentShareTest : public ::testing::Test, public TabFixture {
protected:
    QString folderOf(const IndexedRecording& recording) const { return QDir::cleanPath(recording.folder); }
    ShareRecord agentShareRecord(const QString& id) const
    {
        return ShareRecord{id, "Screen Recording 2025-03-05 at 11.00.00", "https://share.example/v/" + id,
                           "https://share.example/v/" + id + ".md", {}, false, {}, {}};
    }
};

TEST_F(ScreengrabsAgentShareTest, RowsAndKeysFollowWhatIsOffered)
{
    struct Case {
        const char* name;
        bool agents, shares, available, library, missing;
        bool agentRow, shareRow;
        std::set<QString> keys;
    };
    const std::vector<Case> cases = {
        {"everything", true, true, true, true, false, true, true, {"e", "⇧c", "⇧l"}},
        {"no share server", true, true, false, true, false, true, false, {"e", "⇧c"}},
        {"no services", false, false, true, true, false, false, false, {"e"}},
        {"no recordings library", true, true, true, false, false, false, false, {"e"}},
        {"missing recording", true, true, true, true, true, false, false, {"e", "⇧c", "⇧l"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        library.list.clear();
        IndexedRecording recording = addRecording(now.addSecs(-60));
        library.list.front().isMissing = c.missing;
        recording.isMissing = c.missing;
        shares.available = c.available;
        makeTabWithServices(c.agents, c.shares, c.library);
        EXPECT_EQ(tab->commandKeys(), c.keys);
        EXPECT_EQ(tab->agentRow(Screengrab(recording)).has_value(), c.agentRow);
        EXPECT_EQ(tab->shareRow(Screengrab(recording)).has_value(), c.shareRow);
    }
    const auto shot = addShot("A", now);
    makeTabWithServices();
    EXPECT_FALSE(tab->agentRow(Screengrab(shot)));
    EXPECT_FALSE(tab->shareRow(Screengrab(shot)));
}

TEST_F(ScreengrabsAgentShareTest, ShareLocalByRow)
{
    struct Case {
        const char* name;
        AgentDocumentRow row;
        Outcome outcome;
        bool copies;
        QStringList calls;
        QStringList panelCalls;
        QStringList notices;
        QStringList warnings;
        bool asks;
    };
    const auto recording = addRecording(now.addSecs(-60));
    const QString f = folderOf(recording);
    const std::vector<Case> cases = {
        {"ready copies the path", {AK::ready, 1, false, {}, f + "/agent/recording.md"}, Outcome::notStarted, true,
         {"copyPath:" + f}, {"dismiss"}, {"Path copied|checkmark.circle.fill"}, {}, false},
        {"preparing copies the path, which fails", {AK::preparing, 0.3, false, AgentDocumentRow::Step::screen, {}},
         Outcome::notStarted, false, {"copyPath:" + f}, {}, {}, {"Couldn’t copy the path."}, false},
        {"unavailable does nothing", {AK::unavailable, 0, false, {}, "No speech here"}, Outcome::notStarted, true, {},
         {}, {}, {}, false},
        {"prepare starts and copies", {}, Outcome::startedAndCopied, true, {"prepare:" + f + ":0:1"}, {"dismiss"},
         {"Path copied. Preparing it for your agent…|checkmark.circle.fill"}, {}, false},
        {"failed starts again without the copy", {AK::failed, 0, false, {}, "It broke"}, Outcome::startedWithoutCopy,
         true, {"prepare:" + f + ":0:1"}, {"dismiss"},
         {"Preparing it for your agent. Couldn’t copy the path.|exclamationmark.triangle.fill"}, {}, false},
        {"the speech model is missing", {}, Outcome::needsSpeechModel, true, {"prepare:" + f + ":0:1"}, {}, {}, {},
         true},
        {"nothing starts", {}, Outcome::notStarted, true, {"prepare:" + f + ":0:1"}, {}, {},
         {"Couldn’t start preparing it for your agent."}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        agents.calls.clear();
        agents.rows = {{f, c.row}};
        agents.outcome = c.outcome;
        agents.copiesPath = c.copies;
        notices.shown.clear();
        panel = {};
        makeTabWithServices();
        // Ctrl+Shift+C and the button take the same way.
        tab->performCommandKey(QStringLiteral("⇧c"), 0, {}, panel.actions());
        EXPECT_EQ(agents.calls, c.calls);
        EXPECT_EQ(panel.calls, c.panelCalls);
        EXPECT_EQ(notices.shown, c.notices);
        EXPECT_EQ(panel.warnings, c.warnings);
        EXPECT_EQ(tab->agentQuestion().folder().has_value(), c.asks);
        if (c.asks) {
            EXPECT_EQ(*tab->agentQuestion().folder(), f);
            EXPECT_FALSE(tab->agentQuestion().sharesLink());
        }
    }
}

TEST_F(ScreengrabsAgentShareTest, ShareActionsByRowAndAction)
{
    const auto recording = addRecording(now.addSecs(-60));
    const QString f = folderOf(recording);
    const ShareRecord record = agentShareRecord("r1");
    struct Case {
        const char* name;
        ShareRow row;
        A action;
        bool needsModel;
        QStringList calls;
        QStringList panelCalls;
        bool asks;
        bool asksToStop;
    };
    const std::vector<Case> cases = {
        {"share", {SK::share, 0, {}, {}}, A::shareLink, false, {"share:" + f + ":0"}, {"dismiss"}, false, false},
        {"share asks about the model first", {SK::share, 0, {}, {}}, A::shareLink, true, {}, {}, true, false},
        {"too long", {SK::tooLong, 0, {}, {}}, A::shareLink, false, {}, {}, false, false},
        {"copy link", {SK::shared, 1, record, {}}, A::copyLink, false,
         {"copyLink:" + record.url + ":Link copied:Couldn’t copy the link."}, {"dismiss"}, false, false},
        {"copy agent link", {SK::shared, 1, record, {}}, A::copyAgentLink, false,
         {"copyLink:" + record.markdownURL + ":Agent link copied:Couldn’t copy the link."}, {"dismiss"}, false, false},
        {"open link", {SK::shared, 1, record, {}}, A::openLink, false, {"openLink:r1"}, {"dismiss"}, false, false},
        {"copy link without a record", {SK::share, 0, {}, {}}, A::copyLink, false, {}, {}, false, false},
        {"retry keeps the panel", {SK::failed, 0, record, "offline"}, A::retryShare, false, {"retry:r1"}, {}, false,
         false},
        {"stop asks", {SK::shared, 1, record, {}}, A::stopSharing, false, {}, {}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shares.calls.clear();
        shares.rows = {{f, c.row}};
        shares.needsModel = c.needsModel;
        panel = {};
        makeTabWithServices();
        tab->run(c.action, *tab->item(0, {}), {}, panel.actions());
        EXPECT_EQ(shares.calls, c.calls);
        EXPECT_EQ(panel.calls, c.panelCalls);
        EXPECT_EQ(tab->agentQuestion().folder().has_value(), c.asks);
        if (c.asks) {
            EXPECT_TRUE(tab->agentQuestion().sharesLink());
        }
        EXPECT_EQ(tab->shareQuestion().isPresented(), c.asksToStop);
    }

    // Ctrl+Shift+L runs the enabled button's own action, and nothing for a disabled one.
    const std::vector<std::pair<ShareRow, QStringList>> keys = {
        {{SK::share, 0, {}, {}}, {"share:" + f + ":0"}},
        {{SK::failed, 0, record, "offline"}, {"retry:r1"}},
        {{SK::sharing, 0.4, record, {}}, {"copyLink:" + record.url + ":Link copied:Couldn’t copy the link."}},
        {{SK::stopping, 0, record, {}}, {}},
        {{SK::tooLong, 0, {}, {}}, {}},
    };
    for (const auto& [row, calls] : keys) {
        shares.calls.clear();
        shares.rows = {{f, row}};
        makeTabWithServices();
        tab->performCommandKey(QStringLiteral("⇧l"), 0, {}, panel.actions());
        EXPECT_EQ(shares.calls, calls) << int(row.kind);
    }
    // A screenshot takes no share action at all.
    library.list.clear();
    addShot("A", now);
    shares.calls.clear();
    makeTabWithServices();
    tab->run(A::shareLink, *tab->item(0, {}), {}, panel.actions());
    EXPECT_TRUE(shares.calls.isEmpty());
}

TEST_F(ScreengrabsAgentShareTest, AnsweringTheQuestions)
{
    const auto recording = addRecording(now.addSecs(-60));
    const QString f = folderOf(recording);
    makeTabWithServices();
    // Before the tab was ever shown there is no panel to answer into: prepare does nothing.
    tab->answerAgentQuestion(f, ScreengrabsAgentQuestion::Answer::prepare());
    EXPECT_TRUE(agents.calls.isEmpty());

    tab->didBecomeCurrent(panel.actions());
    EXPECT_EQ(agents.calls, QStringList{"forgetAll"});
    EXPECT_EQ(shares.calls, QStringList{"resume"});
    agents.calls.clear();
    shares.calls.clear();
    tab->answerAgentQuestion(f, ScreengrabsAgentQuestion::Answer::prepare());
    EXPECT_EQ(agents.calls, QStringList{"prepare:" + f + ":1:1"});
    tab->answerAgentQuestion(f, ScreengrabsAgentQuestion::Answer::share(true));
    tab->answerAgentQuestion(f, ScreengrabsAgentQuestion::Answer::share(false));
    EXPECT_EQ(shares.calls, (QStringList{"share:" + f + ":1", "share:" + f + ":0"}));
    EXPECT_EQ(panel.calls.count("dismiss"), 3);
    tab->stopSharing(agentShareRecord("r9"));
    EXPECT_EQ(shares.calls.last(), "stop:r9");
}

TEST_F(ScreengrabsAgentShareTest, QuestionsNotifyOnlyOnChange)
{
    ScreengrabsAgentQuestion question;
    int changes = 0;
    QObject::connect(&question, &ScreengrabsAgentQuestion::folderChanged, [&] { ++changes; });
    question.ask("/a", true);
    question.ask("/a", false);
    question.setFolder(std::nullopt);
    EXPECT_EQ(changes, 2);
    EXPECT_FALSE(question.sharesLink());
    EXPECT_EQ(ScreengrabsAgentQuestion::title(), "Preparing it for your agent needs a 574 MB speech model. Download it?");

    ScreengrabsShareQuestion stop;
    int stops = 0;
    QObject::connect(&stop, &ScreengrabsShareQuestion::recordChanged, [&] { ++stops; });
    stop.setRecord(agentShareRecord("a"));
    stop.setRecord(agentShareRecord("a"));
    stop.setPresented(true);
    EXPECT_TRUE(stop.isPresented());
    stop.setPresented(false);
    EXPECT_FALSE(stop.record());
    EXPECT_EQ(stops, 2);
    EXPECT_EQ(ScreengrabsShareQuestion::title(agentShareRecord("a")),
              "Stop sharing “Screen Recording 2025-03-05 at 11.00.00”?");
}

TEST_F(ScreengrabsAgentShareTest, TheDocumentsCopyOpenAndCancel)
{
    const auto recording = addRecording(now.addSecs(-60));
    const auto shot = addShot("A", now.addSecs(-120));
    const QString f = folderOf(recording);
    makeTabWithServices();
    const Screengrab take(recording);

    tab->copyAgentDocument(take, panel.actions());
    EXPECT_EQ(notices.shown, QStringList{"Document copied|checkmark.circle.fill"});
    agents.copiesDocument = false;
    tab->copyAgentDocument(take, panel.actions());
    tab->copyAgentDocument(Screengrab(shot), panel.actions());
    EXPECT_EQ(panel.warnings, (QStringList{"Couldn’t copy the document.", "Couldn’t copy the document."}));

    panel = {};
    tab->openAgentDocument(take, panel.actions()); // no ready document on disk
    agents.readyFile = f + "/agent/recording.md";
    tab->openAgentDocument(take, panel.actions());
    documentOpens = false;
    tab->openAgentDocument(take, panel.actions());
    tab->openAgentDocument(Screengrab(shot), panel.actions());
    EXPECT_EQ(openedDocuments, (QStringList{f + "/agent/recording.md", f + "/agent/recording.md"}));
    EXPECT_EQ(panel.warnings.size(), 3);
    EXPECT_EQ(panel.warnings.front(), "Couldn’t open the document.");

    agents.calls.clear();
    tab->run(A::cancelAgent, take, {}, panel.actions());
    tab->run(A::cancelAgent, Screengrab(shot), {}, panel.actions());
    EXPECT_EQ(agents.calls, QStringList{"cancel:" + f});
}

TEST_F(ScreengrabsAgentShareTest, TheDetailCarriesTheRevisionOnlyWhileReady)
{
    const auto recording = addRecording(now.addSecs(-60));
    const QString f = folderOf(recording);
    makeTabWithServices();
    const Screengrab take(recording);
    agents.counter = 7;
    EXPECT_FALSE(tab->detail(take, {}).documentRevision);
    agents.rows = {{f, AgentDocumentRow{AK::ready, 1, false, {}, f + "/agent/recording.md"}}};
    EXPECT_EQ(tab->detail(take, {}).documentRevision, 7);
    const ScreengrabDetail before = tab->detail(take, {});
    agents.bump();
    EXPECT_NE(tab->detail(take, {}), before);

    // The page: only a cached one for a ready row; none while preparing.
    AgentDocumentPage page{{{AgentDocumentPage::Block::Kind::title, {{"Take", false}}, {}, {}}}};
    agents.cached.insert(f, page);
    EXPECT_EQ(tab->agentDocumentPage(take), page);
    agents.rows = {{f, AgentDocumentRow{AK::preparing, 0.5, false, {}, {}}}};
    EXPECT_FALSE(tab->agentDocumentPage(take));

    // The buttons: Share Local and the share button sit after Edit.
    agents.rows.clear();
    QStringList titles;
    for (const auto& button : tab->detail(take, {}).buttons)
        titles << button.title;
    EXPECT_EQ(titles.mid(3, 2), (QStringList{"Share Local", "Share Link"}));
}

TEST_F(ScreengrabsAgentShareTest, PercentAndStatusTexts)
{
    const std::vector<std::pair<double, QString>> percents = {{-0.3, "0%"}, {0.5, "50%"}, {0.996, "100%"},
                                                              {1.7, "100%"}, {0.005, "1%"}};
    for (const auto& [fraction, text] : percents)
        EXPECT_EQ(ShareRow::percentText(fraction), text) << fraction;

    ShareRecord record = agentShareRecord("x");
    ShareRecord bare = record;
    bare.url = "/v/x"; // no host
    ShareRecord full = record;
    full.videoBytes = 12'300'000;
    full.documentLive = true;
    ShareRecord lost = record;
    lost.failure = "timed out";
    // A server on a port of its own: the link names it.
    ShareRecord ported = record;
    ported.url = "https://localhost:4433/s/x";
    const std::vector<std::pair<ShareRow, QString>> rows = {
        {{SK::sharing, 0.42, record, {}}, "share.example/v/x · Uploading 42%"},
        {{SK::shared, 1, bare, {}}, "/v/x"},
        {{SK::shared, 1, ported, {}}, "localhost:4433/s/x"},
        {{SK::sharing, 0.5, ported, {}}, "localhost:4433/s/x · Uploading 50%"},
        {{SK::shared, 1, full, {}}, "share.example/v/x · " + QLocale().formattedDataSize(12'300'000, 1, QLocale::DataSizeSIFormat) + " · with agent document"},
        {{SK::shared, 1, lost, {}}, "share.example/v/x · agent document didn’t upload"},
        {{SK::failed, 0, record, "offline"}, "Couldn’t share: offline."},
        {{SK::stopping, 0, record, {}}, "Stopping sharing…"},
        {{SK::stopping, 0, record, "refused"}, "Couldn’t stop sharing: refused."},
        {{SK::share, 0, {}, {}}, "Not shared"},
        {{SK::tooLong, 0, {}, {}}, "Over 20 minutes"},
    };
    for (const auto& [row, text] : rows)
        EXPECT_EQ(row.statusText(), text);
}

} // namespace
} // namespace vl::screengrabs
