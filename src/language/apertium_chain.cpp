#include "language/apertium_chain.h"

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace vl::language {

namespace {

// The end of a text in the stream format (see encode).
const QString endOfText = QStringLiteral(".[]");

// Apertium's reserved characters of the stream format.
bool isReserved(QChar c)
{
    switch (c.unicode()) {
    case '\\': case '[': case ']': case '{': case '}': case '^': case '$': case '/': case '@': case '<': case '>':
        return true;
    default:
        return false;
    }
}

} // namespace

std::optional<QStringList> ApertiumChain::splitCommand(const QString& command)
{
    QStringList words;
    QString word;
    bool inWord = false;
    for (qsizetype i = 0; i < command.size(); ++i) {
        const QChar c = command[i];
        if (c == QLatin1Char('\'')) {
            const qsizetype end = command.indexOf(QLatin1Char('\''), i + 1);
            if (end < 0)
                return std::nullopt;
            word += command.mid(i + 1, end - i - 1);
            inWord = true;
            i = end;
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            if (inWord)
                words.push_back(word);
            word.clear();
            inWord = false;
        } else if (c.isLetterOrNumber() || QStringLiteral("-_./=:+,").contains(c)) {
            word += c;
            inWord = true;
        } else {
            // Anything a shell would treat specially: not ours to interpret.
            return std::nullopt;
        }
    }
    if (inWord)
        words.push_back(word);
    if (words.isEmpty())
        return std::nullopt;
    return words;
}

std::optional<std::vector<QStringList>> ApertiumChain::stagesOf(const QString& modeFile)
{
    QProcess writer;
    writer.start(QStringLiteral("apertium-wblank-mode"), {QStringLiteral("-z"), modeFile});
    if (!writer.waitForFinished(5000) || writer.exitStatus() != QProcess::NormalExit || writer.exitCode() != 0) {
        writer.kill();
        writer.waitForFinished(1000);
        return std::nullopt;
    }
    QString line = QString::fromUtf8(writer.readAllStandardOutput()).trimmed();
    // The two options the apertium program passes: unknown words unmarked, the default tagger.
    line.replace(QStringLiteral("$1"), QStringLiteral("-n"));
    line.replace(QStringLiteral("$2"), QString());
    std::vector<QStringList> stages;
    for (const QString& command : line.split(QLatin1Char('|'))) {
        const auto words = splitCommand(command.trimmed());
        if (!words)
            return std::nullopt;
        stages.push_back(*words);
    }
    if (stages.empty())
        return std::nullopt;
    return stages;
}

QByteArray ApertiumChain::encode(const QString& text)
{
    QString stream;
    stream.reserve(text.size() + 8);
    for (QChar c : text) {
        if (c == QChar(0))
            continue;
        if (c == QLatin1Char('\n')) {
            stream += QStringLiteral("[\n]");
            continue;
        }
        if (isReserved(c))
            stream += QLatin1Char('\\');
        stream += c;
    }
    // The end of the text as Apertium's own text deformatter marks it: a full stop the tagger and
    // the transfer take for the end of a sentence, in an empty superblank that tells the
    // reformatter to drop it again. A blank there instead gets moved around by the stages: to the
    // front of the answer, or in place of the last word.
    stream += endOfText;
    QByteArray bytes = stream.toUtf8();
    bytes.append('\0');
    return bytes;
}

QString ApertiumChain::decode(const QByteArray& stream)
{
    QString text = QString::fromUtf8(stream);
    // The full stop of the end mark goes, as the reformatter drops it.
    if (const qsizetype end = text.lastIndexOf(endOfText); end >= 0)
        text.remove(end, 1);
    QString plain;
    bool inBlank = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\\') && i + 1 < text.size()) {
            plain += text[++i];
        } else if (!inBlank && c == QLatin1Char('[')) {
            inBlank = true;
        } else if (inBlank && c == QLatin1Char(']')) {
            inBlank = false;
        } else {
            plain += c;
        }
    }
    return plain;
}

ApertiumChain::ApertiumChain(QObject* parent) : QObject(parent) {}

std::unique_ptr<ApertiumChain> ApertiumChain::start(const std::vector<QStringList>& stages, QObject* parent)
{
    std::unique_ptr<ApertiumChain> chain(new ApertiumChain(parent));
    for (size_t i = 0; i < stages.size(); ++i) {
        auto* process = new QProcess(chain.get());
        process->setStandardErrorFile(QProcess::nullDevice());
        if (!chain->m_processes.empty())
            chain->m_processes.back()->setStandardOutputProcess(process);
        chain->m_processes.push_back(process);
    }
    ApertiumChain* raw = chain.get();
    for (size_t i = 0; i < stages.size(); ++i) {
        QProcess* process = raw->m_processes[i];
        // The first program leads a group of its own; the others join it.
        process->setChildProcessModifier([raw] { ::setpgid(0, pid_t(raw->m_group)); });
        process->start(stages[i].front(), stages[i].mid(1));
        if (!process->waitForStarted(5000))
            return nullptr;
        if (i == 0)
            raw->m_group = process->processId();
        connect(process, &QProcess::finished, raw, [raw] { raw->fail(); });
    }
    QProcess* last = raw->m_processes.back();
    connect(last, &QProcess::readyReadStandardOutput, raw, [raw, last] {
        raw->m_output += last->readAllStandardOutput();
        qsizetype end;
        while ((end = raw->m_output.indexOf('\0')) >= 0) {
            const QByteArray answer = raw->m_output.left(end);
            raw->m_output.remove(0, end + 1);
            // Programs may flush again on their own NUL; only the answer of the text in the chain
            // counts.
            if (!raw->m_inChain)
                continue;
            Answer awaited = std::move(*raw->m_inChain);
            raw->m_inChain.reset();
            raw->writeNext();
            if (awaited)
                awaited(decode(answer));
        }
    });
    raw->m_running = true;
    return chain;
}

ApertiumChain::~ApertiumChain()
{
    m_inChain.reset();
    m_waiting.clear();
    stop();
}

void ApertiumChain::translate(const QString& text, Answer answer)
{
    if (!m_running) {
        answer(std::nullopt);
        return;
    }
    m_waiting.push_back({encode(text), std::move(answer)});
    writeNext();
}

void ApertiumChain::writeNext()
{
    if (!m_running || m_inChain || m_waiting.empty())
        return;
    Waiting next = std::move(m_waiting.front());
    m_waiting.pop_front();
    m_inChain = std::move(next.answer);
    m_processes.front()->write(next.stream);
}

void ApertiumChain::forgetPending()
{
    if (m_inChain)
        *m_inChain = nullptr;
    m_waiting.clear();
}

void ApertiumChain::stop()
{
    if (m_group > 0)
        ::kill(-pid_t(m_group), SIGKILL);
    m_group = 0;
    m_running = false;
    for (QProcess* process : m_processes) {
        process->disconnect(this);
        process->kill();
        process->waitForFinished(1000);
    }
}

void ApertiumChain::fail()
{
    if (!m_running)
        return;
    stop();
    std::vector<Answer> answers;
    if (m_inChain)
        answers.push_back(std::move(*m_inChain));
    m_inChain.reset();
    for (Waiting& waiting : m_waiting)
        answers.push_back(std::move(waiting.answer));
    m_waiting.clear();
    for (Answer& answer : answers) {
        if (answer)
            answer(std::nullopt);
    }
    Q_EMIT broke();
}

} // namespace vl::language
