// Dependencies between the libraries only go downward: a file includes headers of its own library
// and of the libraries it depends on, never of one above it or beside it.
#include "layout/include_rules.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using vl::tests::findIncludeViolations;
using vl::tests::IncludeRules;

namespace {

QString readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly | QIODevice::Text) ? QString::fromUtf8(file.readAll()) : QString();
}

void write(const QDir& root, const QString& path, const QByteArray& contents)
{
    root.mkpath(QFileInfo(root.filePath(path)).path());
    QFile file(root.filePath(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(contents);
}

TEST(IncludeRulesTest, everyLibraryOfTheTreeIncludesOnlyWhatItDependsOn)
{
    const IncludeRules rules = IncludeRules::parse(readAll(QStringLiteral(VL_INCLUDE_RULES)));
    // The rules must describe the real tree, or the check below would pass on nothing.
    ASSERT_TRUE(rules.libraryOfFile.contains(QStringLiteral("src/framework/capability_module.h")));
    ASSERT_EQ(rules.libraryOfFile.at(QStringLiteral("src/framework/capability_module.h")),
              QStringLiteral("vl_framework"));
    ASSERT_FALSE(rules.allowed.at(QStringLiteral("vl_framework")).contains(QStringLiteral("vl_app")));

    QStringList found;
    for (const auto& violation : findIncludeViolations(rules, QStringLiteral(VL_SOURCE_DIR)))
        found << violation.describe();
    EXPECT_TRUE(found.isEmpty()) << found.join(u'\n').toStdString();
}

// A small tree with three libraries: low, high over low, and a sibling of high over low.
constexpr char rulesText[] = "library vl_low\nallows vl_low\nfile src/low/base.h\nfile src/low/base.cpp\n"
                             "library vl_high\nallows vl_high vl_low\nfile src/high/top.h\nfile src/high/top.cpp\n"
                             "library vl_side\nallows vl_side vl_low\nfile src/side/side.h\n";

TEST(IncludeRulesTest, namesEachIncludeThatGoesUpOrSidewaysWithItsFileAndLine)
{
    QTemporaryDir folder;
    const QDir root(folder.path());
    write(root, "src/low/base.h", "#pragma once\n#include <QString>\n#include \"low/base.cpp\"\n");
    // Upward: the low library reaches into the one above it.
    write(root, "src/low/base.cpp", "#include \"low/base.h\"\n\n  #  include \"high/top.h\"\n#include \"gen/moc.h\"\n");
    // Downward, beside the file, and to headers no library owns: all fine.
    write(root, "src/high/top.h", "#pragma once\n#include \"low/base.h\"\n#include \"top.cpp\"\n#include <vector>\n");
    // Sideways: one library into its sibling.
    write(root, "src/high/top.cpp", "#include \"high/top.h\"\n#include \"side/side.h\"\n");
    write(root, "src/side/side.h", "#pragma once\n#include \"low/base.h\"\n");

    const auto violations = findIncludeViolations(IncludeRules::parse(QString::fromLatin1(rulesText)), folder.path());
    QStringList found;
    for (const auto& violation : violations)
        found << violation.describe();
    EXPECT_EQ(found, (QStringList{
                         QStringLiteral("src/high/top.cpp:2: includes side/side.h of vl_side, which vl_high does not "
                                        "depend on"),
                         QStringLiteral("src/low/base.cpp:3: includes high/top.h of vl_high, which vl_low does not "
                                        "depend on"),
                     }));
}

// The shell is the top layer: a capability or the framework that reaches up into src/app fails the
// check, whether the header it names exists or not; the shell's own files may include each other.
TEST(IncludeRulesTest, anIncludeOfTheShellFromBelowItFails)
{
    QTemporaryDir folder;
    const QDir root(folder.path());
    constexpr char shellRules[] =
        "library vl_framework\nallows vl_framework\nfile src/framework/module.h\n"
        "library vl_clock\nallows vl_clock vl_framework\nfile src/capabilities/clock/clock.cpp\n"
        "library vl_app\nallows vl_app vl_framework vl_clock\nfile src/app/shell.h\nfile src/app/shell.cpp\n";
    write(root, "src/framework/module.h", "#pragma once\n");
    write(root, "src/capabilities/clock/clock.cpp",
          "#include \"framework/module.h\"\n#include \"app/shell.h\"\n#include \"app/not_there.h\"\n");
    write(root, "src/app/shell.h", "#pragma once\n#include \"framework/module.h\"\n");
    write(root, "src/app/shell.cpp", "#include \"app/shell.h\"\n#include \"app/not_there.h\"\n");

    QStringList found;
    for (const auto& violation : findIncludeViolations(IncludeRules::parse(QString::fromLatin1(shellRules)), folder.path()))
        found << violation.describe();
    EXPECT_EQ(found, (QStringList{
                         QStringLiteral("src/capabilities/clock/clock.cpp:2: includes app/shell.h of the application "
                                        "shell, which only src/app/ may include"),
                         QStringLiteral("src/capabilities/clock/clock.cpp:3: includes app/not_there.h of the "
                                        "application shell, which only src/app/ may include"),
                     }));
}

// The shell names the capabilities' folders in the table of their factories only: any other file of
// src/app/ that includes one fails the check, although the shell depends on every capability.
TEST(IncludeRulesTest, onlyTheTableOfCapabilitiesInTheShellIncludesACapability)
{
    QTemporaryDir folder;
    const QDir root(folder.path());
    constexpr char shellRules[] =
        "library vl_clock\nallows vl_clock\nfile src/capabilities/clock/clock.h\n"
        "library vl_app\nallows vl_app vl_clock\nfile src/app/composition/capability_table.cpp\n"
        "file src/app/composition/app_model_builder.cpp\nfile src/app/capabilities/registry.h\n";
    write(root, "src/capabilities/clock/clock.h", "#pragma once\n");
    write(root, "src/app/composition/capability_table.cpp", "#include \"capabilities/clock/clock.h\"\n");
    write(root, "src/app/composition/app_model_builder.cpp",
          "#include \"app/capabilities/registry.h\"\n#include \"capabilities/clock/clock.h\"\n");
    write(root, "src/app/capabilities/registry.h", "#pragma once\n#include \"capabilities/clock/not_there.h\"\n");

    QStringList found;
    for (const auto& violation : findIncludeViolations(IncludeRules::parse(QString::fromLatin1(shellRules)), folder.path()))
        found << violation.describe();
    EXPECT_EQ(found, (QStringList{
                         QStringLiteral("src/app/capabilities/registry.h:2: includes capabilities/clock/not_there.h "
                                        "of a capability, which in src/app/ only "
                                        "src/app/composition/capability_table.cpp may include"),
                         QStringLiteral("src/app/composition/app_model_builder.cpp:2: includes "
                                        "capabilities/clock/clock.h of a capability, which in src/app/ only "
                                        "src/app/composition/capability_table.cpp may include"),
                     }));
}

} // namespace
