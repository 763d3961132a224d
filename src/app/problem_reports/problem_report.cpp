#include "app/problem_reports/problem_report.h"

#include "app/problem_reports/problem_report_machine.h"
#include "core/capability_catalog.h"
#include "core/permission_model.h"
#include "foundation/product_paths.h"
#include "platform/bundle_info.h"
#include "support/enum_names.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <algorithm>

namespace vl::app {

QString problemReportStateWord(core::PermissionAuthorizationState state)
{
    switch (state) {
    case core::PermissionAuthorizationState::notDetermined:
        return QStringLiteral("Not Requested");
    case core::PermissionAuthorizationState::required:
        return QStringLiteral("Required");
    case core::PermissionAuthorizationState::denied:
        return QStringLiteral("Denied");
    case core::PermissionAuthorizationState::restricted:
        return QStringLiteral("Restricted");
    case core::PermissionAuthorizationState::granted:
        return QStringLiteral("Granted");
    }
    return {};
}

ProblemReportDiagnostics ProblemReportDiagnostics::collect(const Sources& sources, const ProblemReportMachine& machine)
{
    ProblemReportDiagnostics diagnostics;
    diagnostics.appVersion =
        foundation::ProductPaths::versionDescription(sources.bundle ? *sources.bundle : platform::BundleInfo::main());
    diagnostics.systemVersion = machine.systemVersion().remove(QStringLiteral("Version "));
    diagnostics.machineModel = machine.machineModel().value_or(unknownMachine);
    diagnostics.chip = machine.processorName().value_or(unknownChip);
    diagnostics.memoryGB = std::max<qint64>(0, machine.physicalMemoryBytes()) >> 30;
    for (const core::CapabilityDescriptor& descriptor : core::CapabilityCatalog::all()) {
        if (sources.enabledCapabilities.contains(descriptor.capability))
            diagnostics.pluginsOn.append(descriptor.title);
    }
    for (const core::MacPermission permission : support::allCases<core::MacPermission>()) {
        const auto state =
            sources.permissionState ? sources.permissionState(permission) : core::PermissionAuthorizationState::required;
        diagnostics.permissions.emplace_back(core::title(permission), problemReportStateWord(state));
    }
    diagnostics.sendsCrashReports = sources.sendsCrashReports;
    return diagnostics;
}

QStringList ProblemReportDiagnostics::lines() const
{
    static const QString dot = QStringLiteral(" \u00B7 ");
    QStringList permissionTexts;
    for (const auto& [name, word] : permissions)
        permissionTexts.append(name + QLatin1Char(' ') + word.toLower());
    return {
        appVersion,
        systemVersion,
        machineModel + dot + chip + dot + QString::number(memoryGB) + QStringLiteral(" GB"),
        QStringLiteral("Plugins on: ") + (pluginsOn.isEmpty() ? QStringLiteral("none") : pluginsOn.join(QStringLiteral(", "))),
        QStringLiteral("Permissions: ") + permissionTexts.join(QStringLiteral(", ")),
        QStringLiteral("Crash reports: ") + (sendsCrashReports ? QStringLiteral("on") : QStringLiteral("off")),
    };
}

bool isValidProblemReportEmail(const QString& trimmedEmail)
{
    // Compiled once, on first use (thread-safe static), and only read afterwards.
    static const QRegularExpression expression(QStringLiteral(
        R"(^(?:\G|(?<![\p{L}\p{M}\p{N}._%+'\-]))[\p{L}\p{M}\p{N}._%+'\-]++@[\p{L}\p{M}\p{N}.\-]+\.\p{L}[\p{L}\p{M}]+$)"));
    return expression.match(trimmedEmail).hasMatch();
}

bool ProblemReport::isSendable() const
{
    if (trimmedDescription().isEmpty())
        return false;
    const QString email = trimmedEmail();
    return email.isEmpty() || isValidProblemReportEmail(email);
}

CrashReportEvent ProblemReport::makeEvent() const
{
    CrashReportEvent event;
    event.eventId = QUuid::createUuid();
    event.level = CrashReportEvent::Level::info;
    event.message = trimmedDescription();
    event.tags = {{QStringLiteral("report"), QStringLiteral("problem")}};
    // Every report is a group of its own.
    event.fingerprint = {QStringLiteral("problem-report"), QString::fromLatin1(event.eventId.toByteArray(QUuid::Id128))};

    QJsonObject report{
        {QStringLiteral("crash_reports"), diagnostics.sendsCrashReports ? QStringLiteral("on") : QStringLiteral("off")},
        {QStringLiteral("details"), QJsonArray::fromStringList(diagnostics.lines())},
    };
    const QString email = trimmedEmail();
    if (!email.isEmpty() && isValidProblemReportEmail(email))
        report.insert(QStringLiteral("contact"), email);
    event.contexts[QStringLiteral("report")] = report;

    QJsonObject permissions;
    for (const auto& [name, word] : diagnostics.permissions)
        permissions.insert(name, word);
    event.contexts[QStringLiteral("permissions")] = permissions;
    return event;
}

} // namespace vl::app
