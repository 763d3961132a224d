#include "agentdocs/agent_document_folder.h"
#include "agentdocs/agent_document_status.h"
#include "foundation/file_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <utime.h>

namespace vl::agentdocs {
namespace {

using Cause = AgentDocumentStatus::StopCause;

void writeText(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

QString readText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<missing>");
    return QString::fromUtf8(file.readAll());
}

class FolderTestFiles : public AgentFolderFiles {
public:
    int refuseExchange = 0;
    int writeError = 0;
    int exchanges = 0;
    int exchange(const QString& first, const QString& second) override
    {
        ++exchanges;
        return refuseExchange ? refuseExchange : AgentFolderFiles::exchange(first, second);
    }
    int writeNewFile(const QString& path, const QByteArray& bytes, mode_t mode) override
    {
        return writeError ? writeError : AgentFolderFiles::writeNewFile(path, bytes, mode);
    }
};

class AgentDocumentFolderTest : public ::testing::Test {
protected:
    QTemporaryDir root;
    QString take;
    void SetUp() override
    {
        take = root.filePath(QStringLiteral("1700000000"));
        writeText(take + QStringLiteral("/meta.json"), "{}");
    }
    QString agentPage() const { return readText(take + QStringLiteral("/agent/recording.md")); }
    void putPage(const AgentDocumentStatus& status)
    {
        swapInAgentDocument(writeAgentDocumentNote(status, take), take);
    }
    void putDocument(const QByteArray& text = "<!-- vellumet-agent-document version=1 -->\n# Recording\n")
    {
        const QString building = makeAgentDocumentBuildingFolder(take);
        writeText(building + QStringLiteral("/recording.md"), text);
        swapInAgentDocument(building, take);
    }
};

TEST(AgentDocumentStatusTest, PagesSayWhatHappenedInTheirFixedWords)
{
    struct Case {
        AgentDocumentStatus status;
        const char* word;
        const char* title;
        const char* sentence;
        const char* closing;
    };
    const std::vector<Case> cases = {
        {AgentDocumentStatus::preparing(AgentDocumentStep::transcript), "preparing", "# Not ready yet",
         "Vellumet is still preparing this recording. Now: writing the transcript.",
         "Read this file again in about 30 seconds."},
        {AgentDocumentStatus::downloadingSpeechModel(), "preparing", "# Not ready yet",
         "Vellumet is still preparing this recording. Now: downloading the speech model it needs (574 MB).",
         "Read this file again in about 30 seconds."},
        {AgentDocumentStatus::failed(AgentDocumentFailure::diskFull), "failed", "# Not prepared",
         "Vellumet couldn’t prepare this recording: the disk is full.", "Ask the person to choose Share Local again."},
        {AgentDocumentStatus::stopped(Cause::newRecordingStarted), "stopped", "# Not prepared",
         "Preparing this recording stopped because a new recording started.",
         "Ask the person to choose Share Local again."},
        {AgentDocumentStatus::speechModelNotDownloaded(), "failed", "# Not prepared",
         "Vellumet couldn’t prepare this recording: the speech model it needs didn’t download.",
         "Ask the person to choose Share Local again."},
        {AgentDocumentStatus::changed(), "changed", "# Not prepared",
         "This recording changed after it was prepared, so its document was removed.",
         "Ask the person to choose Share Local again."},
    };
    for (const Case& c : cases) {
        const QString expected = QStringLiteral("<!-- vellumet-agent-document status=") + QString::fromUtf8(c.word)
                                 + QStringLiteral(" version=1 -->\n") + QString::fromUtf8(c.title)
                                 + QStringLiteral("\n\n") + QString::fromUtf8(c.sentence) + QStringLiteral("\n\n")
                                 + QString::fromUtf8(c.closing) + QStringLiteral("\n");
        EXPECT_EQ(c.status.pageText(), expected) << c.word;
        EXPECT_EQ(isPreparingPageHead(c.status.pageText()), QByteArray(c.word) == "preparing") << c.word;
        EXPECT_TRUE(isStatusPageHead(c.status.pageText()));
    }
}

TEST(AgentDocumentStatusTest, EachEndLeavesItsPage)
{
    using Reason = AgentDocumentStopReason;
    struct Case {
        AgentDocumentEnd end;
        std::optional<AgentDocumentStatus> status;
    };
    const std::vector<Case> cases = {
        {AgentDocumentEnd::ready(QStringLiteral("/x/agent/recording.md")), std::nullopt},
        {AgentDocumentEnd::failed(AgentDocumentFailure::noFrameRead), AgentDocumentStatus::failed(AgentDocumentFailure::noFrameRead)},
        {AgentDocumentEnd::stopped(Reason::cancelled), AgentDocumentStatus::stopped(Cause::cancelled)},
        {AgentDocumentEnd::stopped(Reason::recordingStarting), AgentDocumentStatus::stopped(Cause::newRecordingStarted)},
        {AgentDocumentEnd::stopped(Reason::exported), AgentDocumentStatus::stopped(Cause::recordingEdited)},
        {AgentDocumentEnd::stopped(Reason::movedToTrash), std::nullopt},
        {AgentDocumentEnd::stopped(Reason::screengrabsStopped), AgentDocumentStatus::stopped(Cause::interrupted)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AgentDocumentStatus::afterEnd(c.end), c.status);
}

TEST_F(AgentDocumentFolderTest, NotesAndBuildsArePrivateAndSwappedInWhole)
{
    putPage(AgentDocumentStatus::preparing(AgentDocumentStep::reading));
    EXPECT_EQ(agentPage(), AgentDocumentStatus::preparing(AgentDocumentStep::reading).pageText());
    EXPECT_EQ(QFileInfo(take + QStringLiteral("/agent")).permissions() & 0x7777,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadUser
                  | QFileDevice::WriteUser | QFileDevice::ExeUser);
    EXPECT_EQ(QFileInfo(take + QStringLiteral("/agent/recording.md")).permissions() & 0x7777,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
    EXPECT_FALSE(QFileInfo::exists(take + QStringLiteral("/.agent-note")));

    const QString building = makeAgentDocumentBuildingFolder(take);
    EXPECT_TRUE(QFileInfo(building + QStringLiteral("/frames")).isDir());
    writeText(building + QStringLiteral("/recording.md"), "<!-- vellumet-agent-document version=1 -->\n# Done\n");
    swapInAgentDocument(building, take);
    EXPECT_TRUE(agentPage().contains(QStringLiteral("# Done")));
    EXPECT_FALSE(QFileInfo::exists(building));
}

TEST_F(AgentDocumentFolderTest, OnlyPreparingPagesAreReplaced)
{
    const AgentDocumentStatus stopped = AgentDocumentStatus::stopped(Cause::cancelled);
    // A final page, a changed page and a document stay.
    for (const AgentDocumentStatus& final : {AgentDocumentStatus::failed(AgentDocumentFailure::failed),
                                              AgentDocumentStatus::changed(), stopped}) {
        putPage(final);
        EXPECT_FALSE(replacePreparingStatusPage(AgentDocumentStatus::preparing(AgentDocumentStep::writing), take));
        EXPECT_EQ(agentPage(), final.pageText());
    }
    putDocument();
    EXPECT_FALSE(replacePreparingStatusPage(stopped, take));

    putPage(AgentDocumentStatus::preparing(AgentDocumentStep::screen));
    FolderTestFiles files;
    EXPECT_TRUE(replacePreparingStatusPage(AgentDocumentStatus::preparing(AgentDocumentStep::screen), take, files));
    EXPECT_EQ(files.exchanges, 0) << "an identical page is not written";
    EXPECT_TRUE(replacePreparingStatusPage(stopped, take, files));
    EXPECT_EQ(agentPage(), stopped.pageText());
}

TEST_F(AgentDocumentFolderTest, ARefusedExchangeFallsBackToTwoMoves)
{
    putPage(AgentDocumentStatus::preparing(AgentDocumentStep::reading));
    FolderTestFiles files;
    files.refuseExchange = EINVAL;
    EXPECT_TRUE(replacePreparingStatusPage(AgentDocumentStatus::failed(AgentDocumentFailure::nothingToRead), take, files));
    EXPECT_EQ(files.exchanges, 1);
    EXPECT_EQ(agentPage(), AgentDocumentStatus::failed(AgentDocumentFailure::nothingToRead).pageText());
    EXPECT_FALSE(QFileInfo::exists(take + QStringLiteral("/.agent-old")));
    EXPECT_FALSE(QFileInfo::exists(take + QStringLiteral("/.agent-note")));
}

TEST_F(AgentDocumentFolderTest, AFullDiskKeepsItsErrorAndLeavesNoNote)
{
    FolderTestFiles files;
    files.writeError = ENOSPC;
    try {
        writeAgentDocumentNote(AgentDocumentStatus::changed(), take, files);
        FAIL() << "the note was written";
    } catch (const foundation::FileError& error) {
        EXPECT_EQ(error.code(), ENOSPC);
        EXPECT_EQ(error.domain(), foundation::PlatformError::posixDomain);
    }
    EXPECT_FALSE(QFileInfo::exists(take + QStringLiteral("/.agent-note")));

    QFile::remove(take + QStringLiteral("/meta.json"));
    EXPECT_THROW(writeAgentDocumentNote(AgentDocumentStatus::changed(), take), foundation::FileError);
    EXPECT_FALSE(QFileInfo::exists(take + QStringLiteral("/.agent-note")));
}

TEST_F(AgentDocumentFolderTest, OutdatedDocumentsBecomeTheChangedPageAndPagesStay)
{
    discardOutdatedAgentDocument(take);
    EXPECT_FALSE(QFileInfo::exists(take + QStringLiteral("/agent")));

    putPage(AgentDocumentStatus::stopped(Cause::interrupted));
    discardOutdatedAgentDocument(take);
    EXPECT_EQ(agentPage(), AgentDocumentStatus::stopped(Cause::interrupted).pageText());

    putDocument();
    discardOutdatedAgentDocument(take);
    EXPECT_EQ(agentPage(), AgentDocumentStatus::changed().pageText());

    // When no page can be written the outdated document goes altogether.
    putDocument();
    FolderTestFiles full;
    full.writeError = ENOSPC;
    discardOutdatedAgentDocument(take, full);
    EXPECT_FALSE(QFileInfo::exists(take + QStringLiteral("/agent")));
}

TEST_F(AgentDocumentFolderTest, LinksAreRemovedAsLinksNeverFollowed)
{
    QTemporaryDir elsewhere;
    writeText(elsewhere.filePath(QStringLiteral("keep.txt")), "precious");
    writeText(elsewhere.filePath(QStringLiteral("inner/keep.txt")), "precious");
    // A planted link for each of the four names.
    for (const QString& name : {QStringLiteral(".agent-building"), QStringLiteral(".agent-note"), QStringLiteral(".agent-old")})
        ASSERT_TRUE(QFile::link(elsewhere.path(), take + QLatin1Char('/') + name));
    writeText(take + QStringLiteral("/agent/recording.md"), "<!-- vellumet-agent-document version=1 -->\n");
    ASSERT_TRUE(QFile::link(elsewhere.path(), take + QStringLiteral("/agent/inner-link")));

    EXPECT_EQ(repairAgentDocuments(root.path(), QDateTime::currentDateTimeUtc()), 3);
    makeAgentDocumentBuildingFolder(take);
    writeAgentDocumentNote(AgentDocumentStatus::changed(), take);
    swapInAgentDocument(take + QStringLiteral("/.agent-note"), take);
    EXPECT_EQ(agentPage(), AgentDocumentStatus::changed().pageText());
    EXPECT_EQ(readText(elsewhere.filePath(QStringLiteral("keep.txt"))), QStringLiteral("precious"));
    EXPECT_EQ(readText(elsewhere.filePath(QStringLiteral("inner/keep.txt"))), QStringLiteral("precious"));
}

TEST_F(AgentDocumentFolderTest, TheSweepRepairsTakeFoldersOnly)
{
    struct Case {
        const char* name;
        bool repaired;
    };
    const std::vector<Case> cases = {
        {"1700000000", true}, {"1700000000-2", true},  {"0", true},          {"0-3", true},
        {"0700000000", false}, {"170000000", false},   {"1-2-3", false},     {"17000000ab", false},
    };
    const QDateTime launch = QDateTime::currentDateTimeUtc().addSecs(60);
    QDir(take).removeRecursively();
    for (const Case& c : cases) {
        const QString folder = root.filePath(QString::fromUtf8(c.name));
        writeText(folder + QStringLiteral("/meta.json"), "{}");
        QDir().mkpath(folder + QStringLiteral("/.agent-building"));
    }
    // Without meta.json a well-named folder is skipped too.
    QDir().mkpath(root.filePath(QStringLiteral("1800000000/.agent-building")));

    EXPECT_EQ(repairAgentDocuments(root.path(), launch), 4);
    for (const Case& c : cases)
        EXPECT_EQ(!QFileInfo::exists(root.filePath(QString::fromUtf8(c.name)) + QStringLiteral("/.agent-building")),
                  c.repaired)
            << c.name;
    EXPECT_TRUE(QFileInfo::exists(root.filePath(QStringLiteral("1800000000/.agent-building"))));
}

TEST_F(AgentDocumentFolderTest, LeftOversOfAnInterruptedRunAreRepairedAndCounted)
{
    putPage(AgentDocumentStatus::preparing(AgentDocumentStep::frames));
    // The run was cut between the two moves of a swap, with a build and a note left.
    ASSERT_TRUE(QDir(take).rename(QStringLiteral("agent"), QStringLiteral(".agent-old")));
    QDir().mkpath(take + QStringLiteral("/.agent-building/frames"));
    QDir().mkpath(take + QStringLiteral("/.agent-note"));
    const QString page = take + QStringLiteral("/.agent-old/recording.md");
    const QDateTime written = QFileInfo(page).lastModified();

    EXPECT_EQ(repairAgentDocuments(root.path(), written.addSecs(-10)), 3) << "a page of this run stays";
    EXPECT_EQ(agentPage(), AgentDocumentStatus::preparing(AgentDocumentStep::frames).pageText());
    for (const char* name : {"/.agent-old", "/.agent-building", "/.agent-note"})
        EXPECT_FALSE(QFileInfo::exists(take + QString::fromUtf8(name))) << name;

    EXPECT_EQ(repairAgentDocuments(root.path(), written.addSecs(10)), 1);
    EXPECT_EQ(agentPage(), AgentDocumentStatus::stopped(Cause::interrupted).pageText());
}

TEST_F(AgentDocumentFolderTest, ADiscardedBuildTakesAnEmptyDeletedTakeWithIt)
{
    makeAgentDocumentBuildingFolder(take);
    discardAgentDocumentBuildingFolder(take);
    EXPECT_FALSE(QFileInfo::exists(take + QStringLiteral("/.agent-building")));
    EXPECT_TRUE(QFileInfo::exists(take));

    makeAgentDocumentBuildingFolder(take);
    QFile::remove(take + QStringLiteral("/meta.json"));
    discardAgentDocumentBuildingFolder(take);
    EXPECT_FALSE(QFileInfo::exists(take));
}

} // namespace
} // namespace vl::agentdocs
