#pragma once

// One language pair's Apertium chain kept running between requests: the programs of the pair's
// mode file, started directly (no shell) in their null-flush mode and piped into each other, the
// way Apertium's own server keeps its pipelines. A text is written in Apertium's stream format,
// ended as Apertium's text deformatter ends it, followed by a NUL; the chain answers with the
// translation and a NUL, in the order the texts were written, and the answer is read back as the
// reformatter would, so that it is what `apertium` itself prints. Starting the chain costs what a
// one-off call costs; later texts cost only the translating. One text is in the chain at a time;
// the next is written once the answer is in.
//
// Main thread only. Every program runs in one process group of the chain's own, killed whole when
// the chain stops.
#include <QObject>
#include <QProcess>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vl::language {

class ApertiumChain final : public QObject {
    Q_OBJECT
public:
    using Answer = std::function<void(std::optional<QString> text)>;

    // The stages of a mode file in their null-flush form, as `apertium-wblank-mode -z` writes them,
    // each split into program and arguments; none when the mode cannot be read.
    static std::optional<std::vector<QStringList>> stagesOf(const QString& modeFile);
    // Splits one shell-quoted command line of a mode file; none for what it cannot split safely.
    static std::optional<QStringList> splitCommand(const QString& command);
    // A text in Apertium's stream format (reserved characters escaped, line breaks as blanks, the
    // deformatter's end mark), and an answer back in plain text.
    static QByteArray encode(const QString& text);
    static QString decode(const QByteArray& stream);

    // Starts the stages; none when one of them cannot start.
    static std::unique_ptr<ApertiumChain> start(const std::vector<QStringList>& stages, QObject* parent = nullptr);
    ~ApertiumChain() override;

    // Writes the text; `answer` gets the translation, or none when the chain broke. Answers come in
    // the order of the texts.
    void translate(const QString& text, Answer answer);
    // Drops the answers still awaited: a text in the chain runs to its end and is discarded, the
    // texts still waiting are never written.
    void forgetPending();
    bool isRunning() const { return m_running; }
    qint64 processGroup() const { return m_group; }

Q_SIGNALS:
    // A program of the chain ended: the chain is of no more use.
    void broke();

private:
    explicit ApertiumChain(QObject* parent);
    void stop();
    void fail();

    struct Waiting {
        QByteArray stream;
        Answer answer;
    };
    void writeNext();

    std::vector<QProcess*> m_processes;
    qint64 m_group = 0;
    bool m_running = false;
    QByteArray m_output;
    // The text in the chain (at most one), then the texts not written yet.
    std::optional<Answer> m_inChain;
    std::deque<Waiting> m_waiting;
};

} // namespace vl::language
