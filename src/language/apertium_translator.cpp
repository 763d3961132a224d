#include "language/apertium_translator.h"

#include "language/apertium_chain.h"
#include "language/translation_languages.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QFileInfo>
#include <QMetaObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace vl::language {

namespace {

// ISO 639-3 names Apertium uses, for the languages that have a 639-1 code.
const std::vector<std::pair<QString, QString>>& threeLetterNames()
{
    static const std::vector<std::pair<QString, QString>> names{
        {QStringLiteral("eng"), QStringLiteral("en")}, {QStringLiteral("spa"), QStringLiteral("es")},
        {QStringLiteral("fra"), QStringLiteral("fr")}, {QStringLiteral("por"), QStringLiteral("pt")},
        {QStringLiteral("ita"), QStringLiteral("it")}, {QStringLiteral("rus"), QStringLiteral("ru")},
        {QStringLiteral("ukr"), QStringLiteral("uk")}, {QStringLiteral("deu"), QStringLiteral("de")},
        {QStringLiteral("nld"), QStringLiteral("nl")}, {QStringLiteral("pol"), QStringLiteral("pl")},
        {QStringLiteral("tur"), QStringLiteral("tr")}, {QStringLiteral("ara"), QStringLiteral("ar")},
        {QStringLiteral("hin"), QStringLiteral("hi")}, {QStringLiteral("ind"), QStringLiteral("id")},
        {QStringLiteral("jpn"), QStringLiteral("ja")}, {QStringLiteral("kor"), QStringLiteral("ko")},
        {QStringLiteral("tha"), QStringLiteral("th")}, {QStringLiteral("vie"), QStringLiteral("vi")},
        {QStringLiteral("cat"), QStringLiteral("ca")}, {QStringLiteral("glg"), QStringLiteral("gl")},
        {QStringLiteral("eus"), QStringLiteral("eu")}, {QStringLiteral("oci"), QStringLiteral("oc")},
        {QStringLiteral("ron"), QStringLiteral("ro")}, {QStringLiteral("bel"), QStringLiteral("be")},
    };
    return names;
}

// The pairs Debian packages, each package bringing both directions.
struct PackagedPair {
    const char* first;
    const char* second;
    const char* package;
};
constexpr PackagedPair packagedPairs[] = {
    {"en", "es", "apertium-eng-spa"}, {"fr", "es", "apertium-fr-es"},   {"es", "pt", "apertium-es-pt"},
    {"es", "it", "apertium-spa-ita"}, {"ru", "uk", "apertium-rus-ukr"},
};

// Both ways of translating answer without the line breaks at the end.
QString withoutFinalLineBreaks(QString text)
{
    while (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text;
}

bool isLowerLetters(const QString& text)
{
    for (QChar c : text) {
        if (c < QLatin1Char('a') || c > QLatin1Char('z'))
            return false;
    }
    return true;
}

} // namespace

quint64 InertTextTranslator::translate(const QString& text, const QString& source, const QString& target,
                                       Completion completion)
{
    (void)text;
    (void)source;
    (void)target;
    QMetaObject::invokeMethod(
        qApp, [completion = std::move(completion)] { completion(TranslateResult::failedWith(TranslateFailure::failed)); },
        Qt::QueuedConnection);
    return 0;
}

ApertiumTranslator::ApertiumTranslator(QObject* parent) : ApertiumTranslator(Configuration{}, parent) {}

ApertiumTranslator::ApertiumTranslator(Configuration configuration, QObject* parent)
    : QObject(parent), m_configuration(std::move(configuration))
{
}

ApertiumTranslator::~ApertiumTranslator()
{
    stopProcess();
    dropChain();
}

qint64 ApertiumTranslator::warmChainGroup() const
{
    return m_chain && m_chain->isRunning() ? m_chain->processGroup() : 0;
}

void ApertiumTranslator::dropChain()
{
    m_chain.reset();
    m_chainMode.clear();
}

bool ApertiumTranslator::translateWarm(quint64 id, const QString& text, const QString& mode)
{
    if (!m_configuration.keepsChainWarm)
        return false;
    if (m_chain && (m_chainMode != mode || !m_chain->isRunning()))
        dropChain();
    if (!m_chain) {
        const QString file = QDir(m_configuration.modesFolder).filePath(mode + QStringLiteral(".mode"));
        if (!QFileInfo(file).isFile())
            return false;
        const auto stages = ApertiumChain::stagesOf(file);
        if (!stages)
            return false;
        m_chain = ApertiumChain::start(*stages);
        if (!m_chain)
            return false;
        m_chainMode = mode;
        connect(m_chain.get(), &ApertiumChain::broke, this, [this] {
            // Dropped once the chain's own call has returned.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (m_chain && !m_chain->isRunning())
                        dropChain();
                },
                Qt::QueuedConnection);
        });
    }
    m_onWarmChain = true;
    // A text still waiting for the chain was superseded: it is never written.
    m_chain->forgetPending();
    m_chain->translate(text, [this, id](std::optional<QString> translated) {
        if (!m_current || m_current->id != id)
            return;
        m_onWarmChain = false;
        finishCurrent(translated ? TranslateResult::translated(withoutFinalLineBreaks(*translated))
                                 : TranslateResult::failedWith(TranslateFailure::failed));
    });
    return true;
}

bool ApertiumTranslator::isInstalled() const
{
    const QString& program = m_configuration.program;
    if (program.contains(QLatin1Char('/')))
        return QFileInfo::exists(program);
    return !QStandardPaths::findExecutable(program).isEmpty();
}

std::optional<QString> ApertiumTranslator::unavailableReason() const
{
    if (isInstalled())
        return std::nullopt;
    return QStringLiteral("Translation needs Apertium (Debian package apertium).");
}

const QStringList& ApertiumTranslator::modes()
{
    if (!m_modes) {
        // What `apertium -l` lists, read without running it: the mode files of the modes folder.
        QStringList found;
        if (isInstalled() && !m_configuration.modesFolder.isEmpty()) {
            const QDir folder(m_configuration.modesFolder);
            // The suffix is compared here: a name filter would compile a regular expression.
            const QString suffix = QStringLiteral(".mode");
            for (const QString& file : folder.entryList(QDir::Files | QDir::Readable, QDir::Name))
                if (file.endsWith(suffix, Qt::CaseInsensitive) && file.size() > suffix.size())
                    found.push_back(file.chopped(suffix.size()));
        }
        m_modes = found;
    }
    return *m_modes;
}

void ApertiumTranslator::refresh()
{
    m_modes.reset();
}

QString ApertiumTranslator::codeOfApertiumLanguage(const QString& name)
{
    for (const auto& [three, two] : threeLetterNames()) {
        if (three == name)
            return two;
    }
    return name;
}

std::optional<std::pair<QString, QString>> ApertiumTranslator::pairOfMode(const QString& mode)
{
    const QStringList parts = mode.split(QLatin1Char('-'));
    if (parts.size() != 2)
        return std::nullopt;
    for (const QString& part : parts) {
        if (part.size() < 2 || part.size() > 3 || !isLowerLetters(part))
            return std::nullopt;
    }
    return std::pair{codeOfApertiumLanguage(parts[0]), codeOfApertiumLanguage(parts[1])};
}

std::optional<QString> ApertiumTranslator::packageOf(const QString& source, const QString& target)
{
    for (const PackagedPair& pair : packagedPairs) {
        const QString first = QLatin1String(pair.first);
        const QString second = QLatin1String(pair.second);
        if ((source == first && target == second) || (source == second && target == first))
            return QLatin1String(pair.package);
    }
    return std::nullopt;
}

std::vector<std::pair<QString, QString>> ApertiumTranslator::installedPairs()
{
    std::vector<std::pair<QString, QString>> pairs;
    for (const QString& mode : modes()) {
        if (const auto pair = pairOfMode(mode))
            pairs.push_back(*pair);
    }
    return pairs;
}

ApertiumTranslator::Availability ApertiumTranslator::availability(const QString& source, const QString& target)
{
    const QString from = TranslationLanguages::normalizedCode(source);
    const QString to = TranslationLanguages::normalizedCode(target);
    for (const QString& mode : modes()) {
        const auto pair = pairOfMode(mode);
        if (pair && pair->first == from && pair->second == to)
            return {Availability::Kind::installed, mode, {}};
    }
    if (const auto package = packageOf(from, to))
        return {Availability::Kind::notDownloaded, {}, *package};
    return {};
}

void ApertiumTranslator::answerLater(quint64 id, Completion completion, TranslateResult result)
{
    // Answered on the next turn of the event loop, so the caller has its id first; a cancel in
    // between turns the answer into a cancellation.
    m_current = Request{id, std::move(completion)};
    QMetaObject::invokeMethod(
        this,
        [this, id, result = std::move(result)] {
            if (m_current && m_current->id == id)
                finishCurrent(result);
        },
        Qt::QueuedConnection);
}

quint64 ApertiumTranslator::translate(const QString& text, const QString& source, const QString& target,
                                      Completion completion)
{
    // The latest request wins.
    if (m_current)
        finishCurrent(TranslateResult::wasCancelled());
    const quint64 id = ++m_lastID;
    const Availability available = availability(source, target);
    if (available.kind == Availability::Kind::unsupported) {
        answerLater(id, std::move(completion), TranslateResult::failedWith(TranslateFailure::unsupportedPair));
        return id;
    }
    if (available.kind == Availability::Kind::notDownloaded) {
        answerLater(id, std::move(completion), TranslateResult::failedWith(TranslateFailure::notDownloaded));
        return id;
    }

    m_current = Request{id, std::move(completion)};
    ensureTimeLimit();
    m_timeLimit->start(m_configuration.timeLimit);
    if (translateWarm(id, text, available.mode))
        return id;
    m_output.clear();
    auto* process = new QProcess(this);
    m_process = process;
    // A group of its own, so the whole chain the script starts can be killed at once.
    process->setChildProcessModifier([] { ::setpgid(0, 0); });
    process->setProcessChannelMode(QProcess::SeparateChannels);
    connect(process, &QProcess::readyReadStandardOutput, this, [this, process] {
        if (process == m_process)
            m_output += process->readAllStandardOutput();
    });
    connect(process, &QProcess::readyReadStandardError, process, [process] { process->readAllStandardError(); });
    connect(process, &QProcess::started, this, [this, process] { Q_EMIT processStarted(process->processId()); });
    connect(process, &QProcess::finished, this, [this, process](int exitCode, QProcess::ExitStatus status) {
        if (process != m_process)
            return;
        m_output += process->readAllStandardOutput();
        m_process = nullptr;
        process->deleteLater();
        if (m_timeLimit)
            m_timeLimit->stop();
        if (status != QProcess::NormalExit || exitCode != 0) {
            finishCurrent(TranslateResult::failedWith(TranslateFailure::failed));
            return;
        }
        finishCurrent(TranslateResult::translated(withoutFinalLineBreaks(QString::fromUtf8(m_output))));
    });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (process != m_process || error != QProcess::FailedToStart)
            return;
        m_process = nullptr;
        process->deleteLater();
        finishCurrent(TranslateResult::failedWith(TranslateFailure::failed));
    });
    // The mode is one argument from the program's own list; the text never reaches a command line.
    process->start(m_configuration.program, {QStringLiteral("-u"), available.mode});
    process->write(text.toUtf8());
    process->write("\n");
    process->closeWriteChannel();
    return id;
}

void ApertiumTranslator::ensureTimeLimit()
{
    if (m_timeLimit)
        return;
    m_timeLimit = new QTimer(this);
    m_timeLimit->setSingleShot(true);
    connect(m_timeLimit, &QTimer::timeout, this, [this] {
        if (!m_current)
            return;
        // A chain that takes this long is stuck: it goes, with everything it runs.
        if (m_onWarmChain)
            dropChain();
        finishCurrent(TranslateResult::failedWith(TranslateFailure::failed));
    });
}

void ApertiumTranslator::cancel(quint64 id)
{
    if (m_current && m_current->id == id)
        finishCurrent(TranslateResult::wasCancelled());
}

void ApertiumTranslator::stopProcess()
{
    if (m_timeLimit)
        m_timeLimit->stop();
    QProcess* process = m_process;
    m_process = nullptr;
    if (!process)
        return;
    const qint64 pid = process->processId();
    if (pid > 0)
        ::kill(-pid_t(pid), SIGKILL);
    process->kill();
    // Reaped here so that no zombie outlives the request.
    process->waitForFinished(1000);
    process->deleteLater();
}

void ApertiumTranslator::finishCurrent(const TranslateResult& result)
{
    if (!m_current)
        return;
    stopProcess();
    m_onWarmChain = false;
    Request request = std::move(*m_current);
    m_current.reset();
    if (!request.completion)
        return;
    if (result.text)
        request.completion(TranslateResult::translated(tidied(*result.text)));
    else
        request.completion(result);
}

QString ApertiumTranslator::tidied(const QString& output)
{
    // Apertium keeps the blank of each word it drops or moves ("hoy y  estamos", a space before
    // the first word): runs of spaces become one, and no line begins or ends with one.
    QStringList lines = output.split(QLatin1Char('\n'));
    static const QRegularExpression spaces(QStringLiteral("[ \\t]{2,}"));
    for (QString& line : lines) {
        line.replace(spaces, QStringLiteral(" "));
        while (line.startsWith(QLatin1Char(' ')))
            line.remove(0, 1);
        while (line.endsWith(QLatin1Char(' ')))
            line.chop(1);
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace vl::language
