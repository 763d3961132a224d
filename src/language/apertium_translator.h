#pragma once

// Translation through Apertium. The language pairs are the modes `apertium -l` lists, read from
// the mode files of the modes folder (on first use and again on refresh; no program runs for
// it), named in ISO 639-3 or 639-1 ("eng-spa", "fr-es") and mapped to our codes; variant modes
// ("spa-eng_US") are not used. Each request runs one
// `apertium -u <mode>` with the text on standard input; a non-zero exit is a failure whatever it
// printed. A request that is superseded, cancelled or still running after the time limit has its
// whole process group killed, so fast typing leaves no processes behind. Where the pair's mode
// file can be read, its programs instead run as one chain kept warm between requests (the last
// pair used only): a superseded or cancelled text still runs through it and its answer is
// dropped; a chain that breaks or overruns the time limit is killed and the request failed.
//
// Main thread only.
#include "language/text_translating.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QProcess;
class QTimer;

namespace vl::language {

class ApertiumTranslator final : public QObject, public TextTranslating {
    Q_OBJECT
public:
    struct Configuration {
        // The apertium program: a name found on PATH or a path.
        QString program = QStringLiteral("apertium");
        std::chrono::milliseconds timeLimit{30000};
        // Where the mode files lie ("<mode>.mode"): each is an installed direction.
        QString modesFolder = QStringLiteral("/usr/share/apertium/modes");
        // A pair whose mode file can be read runs in a chain kept warm between requests; false:
        // every request runs the program once.
        bool keepsChainWarm = true;
    };

    // What this computer can do for one direction.
    struct Availability {
        enum class Kind { installed, notDownloaded, unsupported };
        Kind kind = Kind::unsupported;
        QString mode;    // installed: the mode to run
        QString package; // notDownloaded: the Debian package that brings it

        friend bool operator==(const Availability&, const Availability&) = default;
    };

    explicit ApertiumTranslator(QObject* parent = nullptr);
    explicit ApertiumTranslator(Configuration configuration, QObject* parent = nullptr);
    ~ApertiumTranslator() override;

    // Whether the program can be found at all.
    bool isInstalled() const;
    std::optional<QString> unavailableReason() const override;

    quint64 translate(const QString& text, const QString& source, const QString& target,
                      Completion completion) override;
    void cancel(quint64 id) override;
    void refresh() override;

    // The modes of the modes folder (read once until the next refresh).
    const QStringList& modes();
    // The (source, target) codes of every installed direction, in the order of the modes.
    std::vector<std::pair<QString, QString>> installedPairs();
    Availability availability(const QString& source, const QString& target);

    // Our code of an Apertium language name ("eng" is "en"), or the name when we have none.
    static QString codeOfApertiumLanguage(const QString& name);
    // The (source, target) codes of a mode name; none for a variant or an unusual mode.
    static std::optional<std::pair<QString, QString>> pairOfMode(const QString& mode);
    // A translation as shown: Apertium's output without doubled spaces or spaces at a line's ends.
    static QString tidied(const QString& output);
    // The Debian package of a pair the distribution has but this computer may lack.
    static std::optional<QString> packageOf(const QString& source, const QString& target);

    // The process of the request under way, for tests; null when none runs.
    QProcess* runningProcess() const { return m_process; }
    // The process group of the chain kept warm, for tests; 0 when none runs.
    qint64 warmChainGroup() const;

Q_SIGNALS:
    // A request's process started (its process id), for tests.
    void processStarted(qint64 pid);

private:
    struct Request {
        quint64 id = 0;
        Completion completion;
    };
    void finishCurrent(const TranslateResult& result);
    void answerLater(quint64 id, Completion completion, TranslateResult result);
    void stopProcess();
    bool translateWarm(quint64 id, const QString& text, const QString& mode);
    void dropChain();
    void ensureTimeLimit();

    Configuration m_configuration;
    std::optional<QStringList> m_modes;
    quint64 m_lastID = 0;
    std::optional<Request> m_current;
    QProcess* m_process = nullptr;
    QTimer* m_timeLimit = nullptr;
    QByteArray m_output;
    std::unique_ptr<class ApertiumChain> m_chain;
    QString m_chainMode;
    bool m_onWarmChain = false;
};

} // namespace vl::language
