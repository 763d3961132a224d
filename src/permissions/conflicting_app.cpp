#include "permissions/conflicting_app.h"

namespace vl::permissions {

QString toString(ReferenceApp app)
{
    switch (app) {
    case ReferenceApp::alfred:
        return QStringLiteral("com.runningwithcrayons.Alfred");
    case ReferenceApp::rectangle:
        return QStringLiteral("com.knollsoft.Rectangle");
    case ReferenceApp::superwhisper:
        return QStringLiteral("com.superduper.superwhisper");
    }
    return {};
}

std::optional<ReferenceApp> referenceAppFromString(QStringView rawValue)
{
    for (ReferenceApp app : allCasesOf(ReferenceApp{})) {
        if (rawValue == toString(app))
            return app;
    }
    return std::nullopt;
}

QString displayName(ReferenceApp app)
{
    switch (app) {
    case ReferenceApp::alfred:
        return QStringLiteral("Alfred");
    case ReferenceApp::rectangle:
        return QStringLiteral("Rectangle");
    case ReferenceApp::superwhisper:
        return QStringLiteral("Superwhisper");
    }
    return {};
}

QStringList desktopFileIds(ReferenceApp app)
{
    // Builds that run here (through a compatibility layer or a port) keep the maker's identifier
    // as their desktop-file id; the lower-case name is the form desktop entries usually take.
    switch (app) {
    case ReferenceApp::alfred:
        return {toString(app), QStringLiteral("alfred")};
    case ReferenceApp::rectangle:
        return {toString(app), QStringLiteral("rectangle")};
    case ReferenceApp::superwhisper:
        return {toString(app), QStringLiteral("superwhisper")};
    }
    return {};
}

QStringList executableNames(ReferenceApp app)
{
    switch (app) {
    case ReferenceApp::alfred:
        return {QStringLiteral("Alfred")};
    case ReferenceApp::rectangle:
        return {QStringLiteral("Rectangle")};
    case ReferenceApp::superwhisper:
        return {QStringLiteral("superwhisper")};
    }
    return {};
}

} // namespace vl::permissions
