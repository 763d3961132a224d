#include "app/problem_reports/problem_report_machine.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>

#include <unistd.h>

namespace vl::app {

namespace {

bool isFirmwarePlaceholder(const QString& value)
{
    static const QStringList placeholders{
        QStringLiteral("to be filled by o.e.m."), QStringLiteral("system product name"),
        QStringLiteral("system manufacturer"),    QStringLiteral("default string"),
        QStringLiteral("not applicable"),         QStringLiteral("not specified"),
        QStringLiteral("none"),                   QStringLiteral("o.e.m."),
    };
    return placeholders.contains(value.toLower());
}

std::optional<QString> firmwareValue(const QString& path)
{
    const auto value = SystemProblemReportMachine::readValue(path);
    if (!value || isFirmwarePlaceholder(*value))
        return std::nullopt;
    return value;
}

} // namespace

SystemProblemReportMachine::SystemProblemReportMachine(QString root) : m_root(std::move(root)) {}

QString SystemProblemReportMachine::path(const QString& absolute) const
{
    return QDir::cleanPath(m_root + QLatin1Char('/') + absolute);
}

std::optional<QString> SystemProblemReportMachine::readValue(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Kernel files report no size, so read what there is; they are small.
    QByteArray bytes = file.read(64 * 1024);
    if (bytes.isEmpty())
        return std::nullopt;
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    const QString text = QString::fromUtf8(bytes).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

QString SystemProblemReportMachine::systemVersion() const
{
    return QSysInfo::prettyProductName();
}

std::optional<QString> SystemProblemReportMachine::machineModel() const
{
    const auto product = firmwareValue(path(QStringLiteral("/sys/class/dmi/id/product_name")));
    if (!product)
        return std::nullopt;
    const auto vendor = firmwareValue(path(QStringLiteral("/sys/class/dmi/id/sys_vendor")));
    if (!vendor || product->startsWith(*vendor, Qt::CaseInsensitive))
        return product;
    return *vendor + QLatin1Char(' ') + *product;
}

std::optional<QString> SystemProblemReportMachine::processorName() const
{
    const auto text = readValue(path(QStringLiteral("/proc/cpuinfo")));
    if (!text)
        return std::nullopt;
    static const QStringList keys{QStringLiteral("model name"), QStringLiteral("cpu model"),
                                  QStringLiteral("Processor"), QStringLiteral("cpu")};
    const QStringList lines = text->split(QLatin1Char('\n'));
    for (const QString& key : keys) {
        for (const QString& line : lines) {
            const qsizetype colon = line.indexOf(QLatin1Char(':'));
            if (colon < 0 || line.left(colon).trimmed() != key)
                continue;
            const QString value = line.mid(colon + 1).trimmed();
            if (!value.isEmpty())
                return value;
        }
    }
    return std::nullopt;
}

qint64 SystemProblemReportMachine::physicalMemoryBytes() const
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return qint64(pages) * qint64(pageSize);
}

} // namespace vl::app
