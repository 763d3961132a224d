#include "recording/review/recording_repository.h"
#include "review_take_fixture.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vl::recording {
namespace {

using reviewtesting::readReviewBytes;
using reviewtesting::writeReviewBytes;

std::optional<QString> parsedRepository(const QString& text)
{
    const auto repository = RecordingRepository::parse(text);
    return repository ? std::optional(repository->description()) : std::nullopt;
}

TEST(RecordingRepository, ParsesTypedTextAndAddresses)
{
    const QString owner39 = QString(39, QLatin1Char('a'));
    const QString name100 = QString(100, QLatin1Char('b'));
    const std::vector<std::pair<QString, std::optional<QString>>> cases = {
        {QStringLiteral("owner/name"), QStringLiteral("owner/name")},
        {QStringLiteral("  owner/name \n"), QStringLiteral("owner/name")},
        {QStringLiteral("owner/name/"), QStringLiteral("owner/name")},
        {QStringLiteral("owner/name.git"), QStringLiteral("owner/name")},
        {QStringLiteral("owner/name//"), std::nullopt},
        {QStringLiteral("/owner/name"), std::nullopt},
        {QStringLiteral("owner//name"), std::nullopt},
        {QStringLiteral("owner/name/extra"), std::nullopt},
        {QStringLiteral("https://github.com/owner/name/tree/main?x=1#top"), QStringLiteral("owner/name")},
        {QStringLiteral("http://github.com/owner/name"), QStringLiteral("owner/name")},
        {QStringLiteral("HTTPS://GITHUB.COM/owner/name"), QStringLiteral("owner/name")},
        {QStringLiteral("https://www.github.com/owner/name"), QStringLiteral("owner/name")},
        {QStringLiteral("https://gitlab.com/owner/name"), std::nullopt},
        {QStringLiteral("https:///owner/name"), std::nullopt},
        {QStringLiteral("github.com/Owner/Repo.GIT"), QStringLiteral("Owner/Repo")},
        {QStringLiteral("www.github.com/a/b?tab=x"), QStringLiteral("a/b")},
        {QStringLiteral("ftp://github.com/owner/name"), std::nullopt},
        {QStringLiteral("-abc/x"), std::nullopt},
        {QStringLiteral("abc-/x"), std::nullopt},
        {QStringLiteral("a--b/x"), std::nullopt},
        {QStringLiteral("a_b/x"), std::nullopt},
        {QStringLiteral("a.b/x"), std::nullopt},
        {owner39 + QStringLiteral("a/x"), std::nullopt},
        {owner39 + QStringLiteral("/x"), owner39 + QStringLiteral("/x")},
        {QStringLiteral("o/."), std::nullopt},
        {QStringLiteral("o/.."), std::nullopt},
        {QStringLiteral("o/") + name100 + QStringLiteral("b"), std::nullopt},
        {QStringLiteral("o/") + name100, QStringLiteral("o/") + name100},
        {QStringLiteral("o/.github"), QStringLiteral("o/.github")},
        {QStringLiteral("o/a-b"), QStringLiteral("o/a-b")},
        {QStringLiteral("o/a--b"), QStringLiteral("o/a--b")},
        {QStringLiteral("o/a_b.c"), QStringLiteral("o/a_b.c")},
        {QStringLiteral("owner/.git"), std::nullopt},
        {QStringLiteral("owner/name.git.git"), QStringLiteral("owner/name.git")},
        {QStringLiteral("ownér/name"), std::nullopt},
        {QStringLiteral("owner/nämе"), std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(parsedRepository(text), expected) << text.toStdString();
}

TEST(RecordingRepository, CodesAsOneString)
{
    const RecordingRepository repository{QStringLiteral("octo"), QStringLiteral("cat")};
    EXPECT_EQ(repository.toJson(), QJsonValue(QStringLiteral("octo/cat")));
    for (const char* text : {"octo/cat", "https://github.com/octo/cat", "github.com/octo/cat"})
        EXPECT_EQ(RecordingRepository::fromJson(QString::fromLatin1(text)), repository);
    try {
        RecordingRepository::fromJson(QStringLiteral("nothing"));
        ADD_FAILURE() << "decoded";
    } catch (const support::DecodingError& error) {
        EXPECT_EQ(error.debugDescription(), QStringLiteral("Not owner/name"));
    }
}

TEST(RecordingRepositoryMemory, GuessesByParentDomainThenDevHostThenApp)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("screengrabs/screencast-repositories.json"));
    writeReviewBytes(file, R"({"version": 1, "contents": {"apps": {"org.app": "a/app"},
        "websites": {"y.z": "a/site", "localhost:3000": "a/dev", "z": "a/top"}}})");
    RecordingRepositoryMemory memory(file);
    using Kind = RecordingRepositoryGuess::SourceKind;

    RecordingCaptureContext context;
    context.domain = QStringLiteral("x.y.z");
    auto guess = memory.guess(context);
    ASSERT_TRUE(guess);
    EXPECT_EQ(*guess, (RecordingRepositoryGuess{{QStringLiteral("a"), QStringLiteral("site")}, Kind::website, QStringLiteral("y.z")}));

    context.domain = QStringLiteral("other.z");
    context.devHost = QStringLiteral("localhost:3000");
    guess = memory.guess(context);
    ASSERT_TRUE(guess);
    EXPECT_EQ(guess->source, QStringLiteral("localhost:3000"));

    RecordingCaptureContext app;
    app.appBundleIdentifier = QStringLiteral("org.app");
    guess = memory.guess(app);
    ASSERT_TRUE(guess);
    EXPECT_EQ(guess->sourceKind, Kind::app);

    RecordingCaptureContext single;
    single.domain = QStringLiteral("z");
    EXPECT_FALSE(memory.guess(single));
}

TEST(RecordingRepositoryMemory, RemembersUnderTheWholeDomainAndWritesOnlyOnChange)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("screengrabs/screencast-repositories.json"));
    RecordingRepositoryMemory memory(file);
    RecordingCaptureContext context;
    context.domain = QStringLiteral("x.y.z");
    context.appBundleIdentifier = QStringLiteral("org.app");
    memory.remember({QStringLiteral("a"), QStringLiteral("b")}, context);
    const QByteArray first = readReviewBytes(file);
    EXPECT_TRUE(first.contains("\"x.y.z\": \"a/b\""));
    EXPECT_FALSE(first.contains("org.app"));
    QFile::remove(file);
    memory.remember({QStringLiteral("a"), QStringLiteral("b")}, context);
    EXPECT_FALSE(QFileInfo::exists(file));

    RecordingCaptureContext parent;
    parent.domain = QStringLiteral("y.z");
    EXPECT_FALSE(memory.guess(parent));
    RecordingRepositoryMemory reread(file);
    EXPECT_TRUE(reread.stored().websites.empty());
}

TEST(RecordingRepositoryMemory, ALaterBuildsFileIsReadButNeverRewritten)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("screencast-repositories.json"));
    const QByteArray later = R"({"version": 2, "contents": {"apps": {}, "websites": {"y.z": "a/b"}}})";
    writeReviewBytes(file, later);
    RecordingRepositoryMemory memory(file);
    EXPECT_FALSE(memory.isWritable());
    RecordingCaptureContext context;
    context.domain = QStringLiteral("x.y.z");
    EXPECT_TRUE(memory.guess(context));
    for (int i = 0; i < 3; ++i)
        memory.remember({QStringLiteral("c"), QStringLiteral("d%1").arg(i)}, context);
    EXPECT_EQ(readReviewBytes(file), later);
    EXPECT_EQ(memory.guess(context)->repository.name, QStringLiteral("d2"));
}

TEST(RecordingRepositoryMemory, AnUnreadableRepositorySetsTheFileAside)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("screencast-repositories.json"));
    writeReviewBytes(file, R"({"version": 1, "contents": {"apps": {"x": "not a repository"}, "websites": {}}})");
    RecordingRepositoryMemory memory(file);
    EXPECT_TRUE(memory.stored().apps.empty());
    EXPECT_TRUE(memory.isWritable());
    EXPECT_FALSE(QFileInfo::exists(file));
}

} // namespace
} // namespace vl::recording
