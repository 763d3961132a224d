// The Apertium translator: the real engine for a sentence, the mode table, and stand-in programs
// for a failing exit, a superseded request and the time limit, whose process groups must be gone.
#include "language/apertium_chain.h"
#include "language/apertium_translator.h"

#include "common/test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

namespace {

using vl::language::ApertiumTranslator;
using vl::language::TranslateFailure;
using vl::language::TranslateResult;

// Live processes (not zombies) of a process group, read from /proc.
int livingMembersOf(qint64 group)
{
    int count = 0;
    const QDir proc(QStringLiteral("/proc"));
    for (const QString& entry : proc.entryList(QDir::Dirs)) {
        bool numeric = false;
        entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        QFile stat(proc.filePath(entry + QStringLiteral("/stat")));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QString line = QString::fromUtf8(stat.readAll());
        // pid (comm) state ppid pgrp ...
        const QStringList fields = line.mid(line.lastIndexOf(QLatin1Char(')')) + 2).split(QLatin1Char(' '));
        if (fields.size() > 2 && fields[2].toLongLong() == group && fields[0] != QLatin1String("Z"))
            ++count;
    }
    return count;
}

class ApertiumTranslatorTest : public ::testing::Test {
protected:
    // A stand-in for the apertium program that runs `body` for a request, with a modes folder of
    // its own that lists two pairs and a variant; every request runs the program once.
    ApertiumTranslator::Configuration standIn(const QString& body)
    {
        const QString path = m_folder.filePath(QStringLiteral("apertium"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n" + body.toUtf8());
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QDir modes(m_folder.filePath(QStringLiteral("modes")));
        EXPECT_TRUE(modes.mkpath(QStringLiteral(".")));
        for (const char* mode : {"eng-spa", "spa-eng", "spa-eng_US"}) {
            QFile modeFile(modes.filePath(QString::fromUtf8(mode) + QStringLiteral(".mode")));
            EXPECT_TRUE(modeFile.open(QIODevice::WriteOnly));
        }
        ApertiumTranslator::Configuration configuration;
        configuration.program = path;
        configuration.modesFolder = modes.path();
        configuration.keepsChainWarm = false;
        return configuration;
    }

    // A new chain loads its dictionaries in a dozen processes: on a loaded machine that takes
    // tens of seconds.
    static std::optional<TranslateResult> waitFor(std::optional<TranslateResult>& result, int ms = 90000)
    {
        vl::test::waitUntil([&] { return result.has_value(); }, std::chrono::milliseconds(ms));
        return result;
    }

    QTemporaryDir m_folder;
};

TEST_F(ApertiumTranslatorTest, TranslatesASentenceWithTheRealEngine)
{
    ApertiumTranslator translator;
    ASSERT_TRUE(translator.isInstalled());
    EXPECT_FALSE(translator.unavailableReason());
    std::optional<TranslateResult> result;
    translator.translate(QStringLiteral("The cat is sleeping on the red sofa."), QStringLiteral("en-US"),
                         QStringLiteral("es"), [&](const TranslateResult& r) { result = r; });
    ASSERT_TRUE(waitFor(result));
    EXPECT_EQ(result->text, QStringLiteral("El gato está durmiendo en el sofá rojo."));
}

// Apertium keeps the blanks of words it drops: the answer has no doubled spaces and no space at a
// line's ends, with the real engine and as a rule.
TEST_F(ApertiumTranslatorTest, TheAnswerHasNoDoubledSpaces)
{
    ApertiumTranslator translator;
    ASSERT_TRUE(translator.isInstalled());
    std::optional<TranslateResult> result;
    translator.translate(QStringLiteral("It is cold today, and we are tired."), QStringLiteral("en"),
                         QStringLiteral("es"), [&](const TranslateResult& r) { result = r; });
    ASSERT_TRUE(waitFor(result));
    ASSERT_TRUE(result->text);
    EXPECT_FALSE(result->text->contains(QStringLiteral("  "))) << result->text->toStdString();
    EXPECT_FALSE(result->text->startsWith(QLatin1Char(' '))) << result->text->toStdString();
    EXPECT_TRUE(result->text->contains(QStringLiteral("hoy, y estamos"))) << result->text->toStdString();

    EXPECT_EQ(ApertiumTranslator::tidied(QStringLiteral(" Soy aquí hoy y  somos felices. \n  Dos\tlíneas ")),
              QStringLiteral("Soy aquí hoy y somos felices.\nDos\tlíneas"));
}

TEST_F(ApertiumTranslatorTest, ModesAndAvailability)
{
    const struct {
        const char* mode;
        std::optional<std::pair<QString, QString>> pair;
    } modes[] = {
        {"eng-spa", std::pair{QStringLiteral("en"), QStringLiteral("es")}},
        {"fr-es", std::pair{QStringLiteral("fr"), QStringLiteral("es")}},
        {"rus-ukr", std::pair{QStringLiteral("ru"), QStringLiteral("uk")}},
        {"spa-eng_US", std::nullopt},
        {"es-pt_BR", std::nullopt},
        {"eco-es-fr", std::nullopt},
        {"en", std::nullopt},
    };
    for (const auto& c : modes)
        EXPECT_EQ(ApertiumTranslator::pairOfMode(QString::fromUtf8(c.mode)), c.pair) << c.mode;

    // The modes are the mode files' names; reading them runs no program.
    const QString ran = m_folder.filePath(QStringLiteral("ran"));
    ApertiumTranslator::Configuration configuration = standIn(QStringLiteral("touch '%1'\ncat\n").arg(ran));
    ApertiumTranslator translator(configuration);
    EXPECT_EQ(translator.modes(),
              (QStringList{QStringLiteral("eng-spa"), QStringLiteral("spa-eng"), QStringLiteral("spa-eng_US")}));
    using Kind = ApertiumTranslator::Availability::Kind;
    const struct {
        const char* source;
        const char* target;
        Kind kind;
        const char* detail;
    } cases[] = {
        {"en", "es", Kind::installed, "eng-spa"},
        {"es-MX", "en-GB", Kind::installed, "spa-eng"},
        {"fr", "es", Kind::notDownloaded, "apertium-fr-es"},
        {"uk", "ru", Kind::notDownloaded, "apertium-rus-ukr"},
        {"it", "es", Kind::notDownloaded, "apertium-spa-ita"},
        {"en", "ja", Kind::unsupported, ""},
        {"zh-Hans", "en", Kind::unsupported, ""},
    };
    for (const auto& c : cases) {
        const auto available = translator.availability(QString::fromUtf8(c.source), QString::fromUtf8(c.target));
        EXPECT_EQ(available.kind, c.kind) << c.source << "-" << c.target;
        EXPECT_EQ(c.kind == Kind::installed ? available.mode : available.package, QString::fromUtf8(c.detail));
    }
    EXPECT_FALSE(QFile::exists(ran));

    // The installed engine's own list is the same.
    QProcess lister;
    lister.start(QStringLiteral("apertium"), {QStringLiteral("-l")});
    ASSERT_TRUE(lister.waitForFinished(30000));
    QStringList listed;
    for (const QString& line : QString::fromUtf8(lister.readAllStandardOutput()).split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty())
            listed.push_back(line.trimmed());
    ApertiumTranslator installed;
    EXPECT_EQ(installed.modes(), listed);
}

TEST_F(ApertiumTranslatorTest, UnsupportedOrMissingPairsStartNoProcess)
{
    ApertiumTranslator::Configuration configuration = standIn(QStringLiteral("cat\n"));
    ApertiumTranslator translator(configuration);
    QSignalSpy started(&translator, &ApertiumTranslator::processStarted);
    std::optional<TranslateResult> unsupported;
    translator.translate(QStringLiteral("Hello"), QStringLiteral("en"), QStringLiteral("ja"),
                         [&](const TranslateResult& r) { unsupported = r; });
    EXPECT_FALSE(unsupported) << "never answered inside the call";
    ASSERT_TRUE(waitFor(unsupported));
    EXPECT_EQ(unsupported->failure, TranslateFailure::unsupportedPair);
    std::optional<TranslateResult> missing;
    translator.translate(QStringLiteral("Bonjour"), QStringLiteral("fr"), QStringLiteral("es"),
                         [&](const TranslateResult& r) { missing = r; });
    ASSERT_TRUE(waitFor(missing));
    EXPECT_EQ(missing->failure, TranslateFailure::notDownloaded);
    EXPECT_EQ(started.count(), 0);
    EXPECT_EQ(translator.runningProcess(), nullptr);
}

TEST_F(ApertiumTranslatorTest, ANonZeroExitIsAFailureWhateverItPrinted)
{
    ApertiumTranslator::Configuration configuration =
        standIn(QStringLiteral("cat > /dev/null\necho 'Error: mode not found'\nexit 1\n"));
    ApertiumTranslator translator(configuration);
    std::optional<TranslateResult> result;
    translator.translate(QStringLiteral("Hello"), QStringLiteral("en"), QStringLiteral("es"),
                         [&](const TranslateResult& r) { result = r; });
    ASSERT_TRUE(waitFor(result));
    EXPECT_FALSE(result->text);
    EXPECT_EQ(result->failure, TranslateFailure::failed);
}

TEST_F(ApertiumTranslatorTest, ASupersededRequestHasItsWholeProcessGroupKilled)
{
    // Reads the text, then a slow child of its own stands for the engine's chain.
    ApertiumTranslator::Configuration configuration = standIn(QStringLiteral(
        "read line\nif [ \"$line\" = slow ]; then sleep 60 & wait; fi\necho \"[$line]\"\n"));
    ApertiumTranslator translator(configuration);
    QSignalSpy started(&translator, &ApertiumTranslator::processStarted);
    std::optional<TranslateResult> first;
    translator.translate(QStringLiteral("slow"), QStringLiteral("en"), QStringLiteral("es"),
                         [&](const TranslateResult& r) { first = r; });
    ASSERT_TRUE(vl::test::waitUntil([&] { return started.count() == 1; }, std::chrono::milliseconds(10000)));
    const qint64 group = started.at(0).at(0).toLongLong();
    ASSERT_TRUE(vl::test::waitUntil([&] { return livingMembersOf(group) >= 2; }, std::chrono::milliseconds(10000))) << "the child started";

    std::optional<TranslateResult> second;
    translator.translate(QStringLiteral("fast"), QStringLiteral("en"), QStringLiteral("es"),
                         [&](const TranslateResult& r) { second = r; });
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->cancelled);
    // The kill is sent at once; the processes end as the kernel gets to them.
    EXPECT_TRUE(vl::test::waitUntil([&] { return livingMembersOf(group) == 0; }, std::chrono::milliseconds(10000)))
        << "no process of the superseded request is left";
    ASSERT_TRUE(waitFor(second));
    EXPECT_EQ(second->text, QStringLiteral("[fast]"));
}

TEST_F(ApertiumTranslatorTest, CancellingAndTheTimeLimitKillTheRequest)
{
    ApertiumTranslator::Configuration configuration = standIn(QStringLiteral("sleep 60 & wait\n"));
    configuration.timeLimit = std::chrono::milliseconds(300);
    ApertiumTranslator translator(configuration);
    QSignalSpy started(&translator, &ApertiumTranslator::processStarted);

    std::optional<TranslateResult> timedOut;
    translator.translate(QStringLiteral("a"), QStringLiteral("en"), QStringLiteral("es"),
                         [&](const TranslateResult& r) { timedOut = r; });
    ASSERT_TRUE(waitFor(timedOut));
    EXPECT_EQ(timedOut->failure, TranslateFailure::failed);
    ASSERT_EQ(started.count(), 1);
    // A killed process is gone once the kernel has delivered the kill, which a loaded machine may
    // take a moment to do.
    EXPECT_TRUE(vl::test::waitUntil([&] { return livingMembersOf(started.at(0).at(0).toLongLong()) == 0; },
                                    std::chrono::milliseconds(3000)));

    std::optional<TranslateResult> cancelled;
    const quint64 id = translator.translate(QStringLiteral("b"), QStringLiteral("en"), QStringLiteral("es"),
                                            [&](const TranslateResult& r) { cancelled = r; });
    ASSERT_TRUE(vl::test::waitUntil([&] { return started.count() == 2; }, std::chrono::milliseconds(10000)));
    translator.cancel(id + 1); // not this request: nothing happens
    EXPECT_FALSE(cancelled);
    translator.cancel(id);
    ASSERT_TRUE(cancelled);
    EXPECT_TRUE(cancelled->cancelled);
    EXPECT_TRUE(vl::test::waitUntil([&] { return livingMembersOf(started.at(1).at(0).toLongLong()) == 0; },
                                    std::chrono::milliseconds(3000)));
}

TEST_F(ApertiumTranslatorTest, TheWarmChainTranslatesInTurnAndDropsWhatWasSuperseded)
{
    std::optional<qint64> group;
    {
        ApertiumTranslator translator;
        std::optional<TranslateResult> first;
        std::optional<TranslateResult> second;
        translator.translate(QStringLiteral("The dog is in the house."), QStringLiteral("en"), QStringLiteral("es"),
                             [&](const TranslateResult& r) { first = r; });
        translator.translate(QStringLiteral("The cat is sleeping on the red sofa."), QStringLiteral("en"),
                             QStringLiteral("es"), [&](const TranslateResult& r) { second = r; });
        ASSERT_TRUE(first);
        EXPECT_TRUE(first->cancelled);
        ASSERT_TRUE(waitFor(second));
        EXPECT_EQ(second->text, QStringLiteral("El gato está durmiendo en el sofá rojo."));
        group = translator.warmChainGroup();
        ASSERT_GT(*group, 0) << "the chain stays";
        EXPECT_GE(livingMembersOf(*group), 10);

        // Reserved characters and line breaks come back as they went in; the chain is the same.
        std::optional<TranslateResult> third;
        translator.translate(QStringLiteral("The cat [1] costs $5 / day.\nThe dog <sleeps>."), QStringLiteral("en"),
                             QStringLiteral("es"), [&](const TranslateResult& r) { third = r; });
        ASSERT_TRUE(waitFor(third));
        ASSERT_TRUE(third->text);
        EXPECT_TRUE(third->text->contains(QStringLiteral("[1]"))) << third->text->toStdString();
        EXPECT_TRUE(third->text->contains(QStringLiteral("/"))) << third->text->toStdString();
        EXPECT_TRUE(third->text->contains(QStringLiteral("\n"))) << third->text->toStdString();
        EXPECT_TRUE(third->text->contains(QStringLiteral("<"))) << third->text->toStdString();
        EXPECT_EQ(translator.warmChainGroup(), *group);

        // Another pair replaces the chain.
        std::optional<TranslateResult> back;
        translator.translate(QStringLiteral("El perro está en la casa."), QStringLiteral("es"), QStringLiteral("en"),
                             [&](const TranslateResult& r) { back = r; });
        ASSERT_TRUE(waitFor(back));
        EXPECT_EQ(back->text, QStringLiteral("The dog is in the house."));
        EXPECT_EQ(livingMembersOf(*group), 0);
        group = translator.warmChainGroup();
    }
    EXPECT_EQ(livingMembersOf(*group), 0) << "the translator takes its chain with it";
}

// A warm chain answers what `apertium` itself prints for the text: the framing adds no blank to
// the front and takes no word from the end, also for texts sent while another is translated.
TEST(ApertiumChainTest, AnswersWhatApertiumItselfPrints)
{
    using vl::language::ApertiumChain;
    const QStringList texts{
        QStringLiteral("The end"),           QStringLiteral("fine thanks"),
        QStringLiteral("Hello world!"),      QStringLiteral("She has two brothers and a sister."),
        QStringLiteral("I am tired"),        QStringLiteral("The dog\nis here"),
        QStringLiteral("Where are you going"), QStringLiteral("The cat is sleeping on the red sofa. 3"),
    };
    // What apertium prints, each text on its own.
    std::vector<std::unique_ptr<QProcess>> oneOffs;
    for (const QString& text : texts) {
        auto& process = oneOffs.emplace_back(std::make_unique<QProcess>());
        process->start(QStringLiteral("apertium"), {QStringLiteral("-u"), QStringLiteral("eng-spa")});
        process->write(text.toUtf8() + '\n');
        process->closeWriteChannel();
    }
    QStringList printed;
    for (const auto& process : oneOffs) {
        ASSERT_TRUE(process->waitForFinished(60000));
        QString text = QString::fromUtf8(process->readAllStandardOutput());
        while (text.endsWith(QLatin1Char('\n')))
            text.chop(1);
        printed.push_back(text);
    }

    const auto stages = ApertiumChain::stagesOf(QStringLiteral("/usr/share/apertium/modes/eng-spa.mode"));
    ASSERT_TRUE(stages);
    const auto chain = ApertiumChain::start(*stages);
    ASSERT_TRUE(chain);
    std::vector<std::optional<QString>> answers(size_t(texts.size()));
    int answered = 0;
    for (qsizetype i = 0; i < texts.size(); ++i)
        chain->translate(texts[i], [&, i](std::optional<QString> a) { answers[size_t(i)] = a, ++answered; });
    ASSERT_TRUE(vl::test::waitUntil([&] { return answered == texts.size(); }, std::chrono::milliseconds(60000)));
    for (qsizetype i = 0; i < texts.size(); ++i) {
        ASSERT_TRUE(answers[size_t(i)]) << texts[i].toStdString();
        EXPECT_EQ(*answers[size_t(i)], printed[i]) << texts[i].toStdString();
    }
}

TEST(ApertiumChainTest, StreamFormatAndModeCommands)
{
    using vl::language::ApertiumChain;
    EXPECT_EQ(ApertiumChain::encode(QStringLiteral("a/b [c]\nd")), QByteArray("a\\/b \\[c\\][\n]d.[]\0", 18));
    EXPECT_EQ(ApertiumChain::decode(QByteArray("Hola \\[Mundo\\] \\/x[\n]y.[]")), QStringLiteral("Hola [Mundo] /x\ny"));
    EXPECT_EQ(ApertiumChain::decode(QByteArray("Hola..[]")), QStringLiteral("Hola."));
    EXPECT_EQ(ApertiumChain::splitCommand(QStringLiteral("lt-proc -z -b '/usr/share/a b/x.bin'")),
              (QStringList{QStringLiteral("lt-proc"), QStringLiteral("-z"), QStringLiteral("-b"), QStringLiteral("/usr/share/a b/x.bin")}));
    for (const char* unsafe : {"lt-proc $(rm -rf x)", "a ; b", "a > b", "a 'open", "a `b`", "a \"b\""})
        EXPECT_FALSE(ApertiumChain::splitCommand(QString::fromUtf8(unsafe))) << unsafe;
}

TEST_F(ApertiumTranslatorTest, WithoutTheProgramTranslationIsUnavailable)
{
    ApertiumTranslator::Configuration configuration;
    configuration.program = m_folder.filePath(QStringLiteral("nowhere/apertium"));
    ApertiumTranslator translator(configuration);
    EXPECT_FALSE(translator.isInstalled());
    EXPECT_EQ(translator.unavailableReason(), QStringLiteral("Translation needs Apertium (Debian package apertium)."));
    EXPECT_TRUE(translator.modes().isEmpty());
}

} // namespace
