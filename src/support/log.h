#pragma once

// Stand-in for the unified system log: every line carries the subsystem (the bundle identifier),
// a category per component and a level. Messages are lower-case key=value lines. Values that may
// identify the user are wrapped with privateValue() and print as "<private>" unless the process
// runs with VL_LOG_PRIVATE=1. Lines go to stderr, or to the sinks tests install.
#include <QList>
#include <QString>

#include <memory>
#include <mutex>

namespace vl::support {

enum class LogLevel { debug, info, notice, error, fault };
QString toString(LogLevel level);

struct LogRecord {
    QString subsystem;
    QString category;
    LogLevel level = LogLevel::notice;
    QString message;
    friend bool operator==(const LogRecord&, const LogRecord&) = default;
};

class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void write(const LogRecord& record) = 0;
};

class Log {
public:
    explicit Log(QString category);

    const QString& category() const { return m_category; }

    void debug(const QString& message) const { write(LogLevel::debug, message); }
    void info(const QString& message) const { write(LogLevel::info, message); }
    void notice(const QString& message) const { write(LogLevel::notice, message); }
    void error(const QString& message) const { write(LogLevel::error, message); }
    void fault(const QString& message) const { write(LogLevel::fault, message); }
    void write(LogLevel level, const QString& message) const;

    // The subsystem of every line; the composition root sets it from the bundle identifier.
    static void setSubsystem(const QString& subsystem);
    static QString subsystem();

    // Sinks receive every line in place of stderr while any is installed.
    static void addSink(std::shared_ptr<LogSink> sink);
    static void removeSink(const std::shared_ptr<LogSink>& sink);

private:
    QString m_category;
};

// A public value prints as it is.
inline QString publicValue(const QString& value) { return value; }
// A private value prints as "<private>" unless VL_LOG_PRIVATE=1.
QString privateValue(const QString& value);

// Collects the lines written while it is alive; tests check exact lines through it.
class CapturingLogSink : public LogSink {
public:
    void write(const LogRecord& record) override;
    QList<LogRecord> records() const;
    // Messages only, optionally of one category.
    QStringList messages(const QString& category = {}) const;
    void clear();

private:
    mutable std::mutex m_mutex;
    QList<LogRecord> m_records;
};

class ScopedLogCapture {
public:
    ScopedLogCapture();
    ~ScopedLogCapture();
    ScopedLogCapture(const ScopedLogCapture&) = delete;
    ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;

    CapturingLogSink& sink() { return *m_sink; }
    QList<LogRecord> records() const { return m_sink->records(); }
    QStringList messages(const QString& category = {}) const { return m_sink->messages(category); }

private:
    std::shared_ptr<CapturingLogSink> m_sink;
};

} // namespace vl::support
