#pragma once

// Reads the include rules that the build writes (every project library, its files and the libraries
// it may include from) and finds the includes that break them: a file that includes a header of a
// library its own library does not depend on.
#include <QString>
#include <QStringList>

#include <map>
#include <set>
#include <vector>

namespace vl::tests {

struct IncludeRules {
    // Library of every file, by its path relative to the project ("src/core/capability.h").
    std::map<QString, QString> libraryOfFile;
    // The libraries each library may include from, itself among them.
    std::map<QString, std::set<QString>> allowed;

    static IncludeRules parse(const QString& text);
};

struct IncludeViolation {
    QString file;
    int line = 0;
    QString included;
    QString library;
    // Empty for an include of "app/…" from outside the shell, whichever file it names.
    QString includedLibrary;
    // An include of "capabilities/…" from the shell outside the table of capabilities.
    bool reachesIntoCapability = false;

    // "src/core/a.h:12: includes app/b.h of vl_app, which vl_core does not depend on"
    QString describe() const;
};

// The one file of the shell that names the capabilities' folders: the table of their factories.
inline const QString capabilityTableFile = QStringLiteral("src/app/composition/capability_table.cpp");

// Reads every file of the rules under the project folder and returns the includes that go upward or
// sideways, every include of "app/…" from outside src/app/, and every include of "capabilities/…"
// from src/app/ outside the table of capabilities; includes of other headers that no library owns
// (Qt, the standard library, generated files) are not judged.
std::vector<IncludeViolation> findIncludeViolations(const IncludeRules& rules, const QString& projectFolder);

} // namespace vl::tests
