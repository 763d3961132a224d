#include "layout/include_rules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace vl::tests {

IncludeRules IncludeRules::parse(const QString& text)
{
    IncludeRules rules;
    QString library;
    for (const QString& line : text.split(u'\n', Qt::SkipEmptyParts)) {
        const qsizetype space = line.indexOf(u' ');
        const QString key = line.left(space);
        const QString value = space < 0 ? QString() : line.mid(space + 1).trimmed();
        if (key == u"library") {
            library = value;
            rules.allowed[library];
        } else if (key == u"allows") {
            for (const QString& name : value.split(u' ', Qt::SkipEmptyParts))
                rules.allowed[library].insert(name);
        } else if (key == u"file") {
            rules.libraryOfFile[value] = library;
        }
    }
    return rules;
}

QString IncludeViolation::describe() const
{
    if (reachesIntoCapability)
        return QStringLiteral("%1:%2: includes %3 of a capability, which in src/app/ only %4 may include")
            .arg(file)
            .arg(line)
            .arg(included, capabilityTableFile);
    if (includedLibrary.isEmpty())
        return QStringLiteral("%1:%2: includes %3 of the application shell, which only src/app/ may include")
            .arg(file)
            .arg(line)
            .arg(included);
    return QStringLiteral("%1:%2: includes %3 of %4, which %5 does not depend on")
        .arg(file)
        .arg(line)
        .arg(included, includedLibrary, library);
}

std::vector<IncludeViolation> findIncludeViolations(const IncludeRules& rules, const QString& projectFolder)
{
    static const QRegularExpression includeLine(QStringLiteral(R"re(^\s*#\s*include\s*"([^"]+)")re"));
    const QDir project(projectFolder);
    std::vector<IncludeViolation> violations;
    for (const auto& [file, library] : rules.libraryOfFile) {
        QFile source(project.filePath(file));
        if (!source.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        const auto& allowed = rules.allowed.at(library);
        const QString folder = QFileInfo(file).path();
        int number = 0;
        while (!source.atEnd()) {
            ++number;
            const QRegularExpressionMatch match = includeLine.match(QString::fromUtf8(source.readLine()));
            if (!match.hasMatch())
                continue;
            const QString included = match.captured(1);
            // The shell sits on top of everything: nothing below it reaches up into it, not even
            // through a header that does not exist yet.
            if (included.startsWith(u"app/") && !file.startsWith(u"src/app/")) {
                violations.push_back({file, number, included, library, {}});
                continue;
            }
            // The shell lists the capabilities in one table and knows nothing else of them.
            if (included.startsWith(u"capabilities/") && file.startsWith(u"src/app/") && file != capabilityTableFile) {
                IncludeViolation violation{file, number, included, library, {}};
                violation.reachesIntoCapability = true;
                violations.push_back(violation);
                continue;
            }
            // Quoted includes resolve beside the file first, then from the source root.
            auto owner = rules.libraryOfFile.find(QDir::cleanPath(folder + u'/' + included));
            if (owner == rules.libraryOfFile.end())
                owner = rules.libraryOfFile.find(u"src/" + included);
            if (owner == rules.libraryOfFile.end() || allowed.contains(owner->second))
                continue;
            violations.push_back({file, number, included, library, owner->second});
        }
    }
    return violations;
}

} // namespace vl::tests
