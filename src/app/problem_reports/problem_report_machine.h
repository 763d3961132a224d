#pragma once

// What the problem report tells about the computer: the operating system's version, the machine
// model, the processor and the physical memory. SystemProblemReportMachine reads them from the
// running Linux system: the model from the firmware tables the kernel publishes under
// /sys/class/dmi/id, the processor from /proc/cpuinfo, the memory from the system configuration.
// Its files are read below a root folder, so tests point it at fixture files.
#include <QString>

#include <optional>

namespace vl::app {

class ProblemReportMachine {
public:
    virtual ~ProblemReportMachine() = default;

    // The operating system's version string, for example "Debian GNU/Linux 12 (bookworm)".
    virtual QString systemVersion() const = 0;
    // None when it cannot be read.
    virtual std::optional<QString> machineModel() const = 0;
    // None when it cannot be read.
    virtual std::optional<QString> processorName() const = 0;
    virtual qint64 physicalMemoryBytes() const = 0;
};

class SystemProblemReportMachine final : public ProblemReportMachine {
public:
    // `root` replaces "/" in front of the files read (tests); the version and memory always come
    // from the running system.
    explicit SystemProblemReportMachine(QString root = QStringLiteral("/"));

    QString systemVersion() const override;
    // "/sys/class/dmi/id/product_name", preceded by "sys_vendor" when the product name does not
    // already start with it. Placeholder texts that firmware leaves ("To be filled by O.E.M.",
    // "System Product Name", "Default string", ...) count as missing.
    std::optional<QString> machineModel() const override;
    // The first of the "model name", "cpu model", "Processor" and "cpu" lines of /proc/cpuinfo.
    std::optional<QString> processorName() const override;
    qint64 physicalMemoryBytes() const override;

    // A small system file as text: UTF-8 up to its first zero byte, invalid sequences repaired,
    // surrounding white space removed. None when it cannot be read or holds nothing.
    static std::optional<QString> readValue(const QString& path);

private:
    QString path(const QString& absolute) const;

    QString m_root;
};

} // namespace vl::app
