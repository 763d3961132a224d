#include "support/log.h"

#include <QStringList>

#include <cstdio>
#include <vector>

namespace vl::support {

namespace {

struct LogState {
    std::mutex mutex;
    QString subsystem = QStringLiteral("app.vellumet");
    std::vector<std::shared_ptr<LogSink>> sinks;
};

LogState& state()
{
    static LogState instance;
    return instance;
}

} // namespace

QString toString(LogLevel level)
{
    switch (level) {
    case LogLevel::debug: return QStringLiteral("debug");
    case LogLevel::info: return QStringLiteral("info");
    case LogLevel::notice: return QStringLiteral("notice");
    case LogLevel::error: return QStringLiteral("error");
    case LogLevel::fault: return QStringLiteral("fault");
    }
    return QStringLiteral("notice");
}

Log::Log(QString category)
    : m_category(std::move(category))
{
}

void Log::write(LogLevel level, const QString& message) const
{
    std::vector<std::shared_ptr<LogSink>> sinks;
    LogRecord record;
    {
        std::lock_guard lock(state().mutex);
        sinks = state().sinks;
        record = LogRecord{state().subsystem, m_category, level, message};
    }
    if (!sinks.empty()) {
        for (const auto& sink : sinks)
            sink->write(record);
        return;
    }
    if (level == LogLevel::debug && qEnvironmentVariableIsEmpty("VL_LOG_DEBUG"))
        return;
    const QByteArray line = QStringLiteral("%1[%2] %3: %4\n")
                                .arg(record.subsystem, record.category, toString(level), message)
                                .toUtf8();
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
}

void Log::setSubsystem(const QString& subsystem)
{
    std::lock_guard lock(state().mutex);
    state().subsystem = subsystem;
}

QString Log::subsystem()
{
    std::lock_guard lock(state().mutex);
    return state().subsystem;
}

void Log::addSink(std::shared_ptr<LogSink> sink)
{
    std::lock_guard lock(state().mutex);
    state().sinks.push_back(std::move(sink));
}

void Log::removeSink(const std::shared_ptr<LogSink>& sink)
{
    std::lock_guard lock(state().mutex);
    std::erase(state().sinks, sink);
}

QString privateValue(const QString& value)
{
    static const bool showPrivate = qEnvironmentVariable("VL_LOG_PRIVATE") == QLatin1String("1");
    return showPrivate ? value : QStringLiteral("<private>");
}

void CapturingLogSink::write(const LogRecord& record)
{
    std::lock_guard lock(m_mutex);
    m_records.append(record);
}

QList<LogRecord> CapturingLogSink::records() const
{
    std::lock_guard lock(m_mutex);
    return m_records;
}

QStringList CapturingLogSink::messages(const QString& category) const
{
    std::lock_guard lock(m_mutex);
    QStringList result;
    for (const auto& record : m_records) {
        if (category.isEmpty() || record.category == category)
            result.append(record.message);
    }
    return result;
}

void CapturingLogSink::clear()
{
    std::lock_guard lock(m_mutex);
    m_records.clear();
}

ScopedLogCapture::ScopedLogCapture()
    : m_sink(std::make_shared<CapturingLogSink>())
{
    Log::addSink(m_sink);
}

ScopedLogCapture::~ScopedLogCapture()
{
    Log::removeSink(m_sink);
}

} // namespace vl::support
