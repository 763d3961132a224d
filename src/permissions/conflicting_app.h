#pragma once

// The known applications of other makers whose jobs overlap with a capability and that, when they
// run, take the same keyboard shortcuts: a launcher (Quick Search), a window manager (Window
// Manager) and a dictation tool (Dictation). The raw value is the maker's bundle identifier.
//
// On this desktop an application is found by its desktop-file id or its executable name, so each
// case lists the ids and names its builds are known by.
#include "support/enum_names.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace vl::permissions {

enum class ReferenceApp { alfred, rectangle, superwhisper };

constexpr std::array<ReferenceApp, 3> allCasesOf(ReferenceApp)
{
    return {ReferenceApp::alfred, ReferenceApp::rectangle, ReferenceApp::superwhisper};
}

// "com.runningwithcrayons.Alfred", "com.knollsoft.Rectangle", "com.superduper.superwhisper".
QString toString(ReferenceApp app);
// Exactly those three texts.
std::optional<ReferenceApp> referenceAppFromString(QStringView rawValue);

// "Alfred", "Rectangle", "Superwhisper".
QString displayName(ReferenceApp app);
// Desktop-file ids (without ".desktop") that name the application; the bundle identifier first.
QStringList desktopFileIds(ReferenceApp app);
// Executable file names of the application.
QStringList executableNames(ReferenceApp app);

inline size_t qHash(ReferenceApp app, size_t seed = 0)
{
    return ::qHash(toString(app), seed);
}

} // namespace vl::permissions
