// The problem report: the six diagnostics lines, the machine seam over system files, the e-mail
// rule, the crash-reporting event, the form and its window.
#include "app/problem_reports/problem_report.h"

#include "app/composition/capability_table.h"
#include "app/problem_reports/problem_report_machine.h"
#include "app/problem_reports/problem_report_view.h"
#include "app/problem_reports/problem_report_window_controller.h"
#include "common/test_support.h"
#include "core/capability_catalog.h"
#include "platform/bundle_info.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using vl::app::ProblemReport;
using vl::app::ProblemReportDiagnostics;
using vl::app::ProblemReportMachine;
using vl::app::ProblemReportView;
using vl::app::ProblemReportWindowController;
using vl::app::SystemProblemReportMachine;
using vl::core::Capability;
using vl::core::CapabilityCatalog;
using vl::core::MacPermission;
using vl::core::PermissionAuthorizationState;

namespace {

const QString dot = QStringLiteral(" \u00B7 ");

class FixedMachine final : public ProblemReportMachine {
public:
    QString systemVersion() const override { return version; }
    std::optional<QString> machineModel() const override { return model; }
    std::optional<QString> processorName() const override { return processor; }
    qint64 physicalMemoryBytes() const override { return memory; }

    QString version = QStringLiteral("Debian GNU/Linux 12 (bookworm)");
    std::optional<QString> model = QStringLiteral("Dell Inc. XPS 13 9310");
    std::optional<QString> processor = QStringLiteral("11th Gen Intel(R) Core(TM) i7-1165G7 @ 2.80GHz");
    qint64 memory = qint64(16) << 30;
};

class ProblemReportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CapabilityCatalog::resetForTesting();
        CapabilityCatalog::registerDescriptors(vl::app::builtInCapabilityDescriptors());
    }
    void TearDown() override { CapabilityCatalog::resetForTesting(); }

    ProblemReportDiagnostics collect() const
    {
        ProblemReportDiagnostics::Sources sources;
        sources.bundle = &bundle;
        sources.enabledCapabilities = enabled;
        sources.permissionState = [this](MacPermission permission) {
            const auto found = states.find(permission);
            return found == states.end() ? PermissionAuthorizationState::notDetermined : found->second;
        };
        sources.sendsCrashReports = sendsCrashReports;
        return ProblemReportDiagnostics::collect(sources, machine);
    }

    vl::platform::BundleInfo bundle = vl::platform::BundleInfo::fromValues(
        {{vl::platform::BundleInfo::versionKey, QStringLiteral("2.4.1")},
         {vl::platform::BundleInfo::buildKey, QStringLiteral("812")}});
    FixedMachine machine;
    std::set<Capability> enabled{Capability::snippets, Capability::clipboardHistory};
    std::map<MacPermission, PermissionAuthorizationState> states{
        {MacPermission::accessibility, PermissionAuthorizationState::granted},
        {MacPermission::inputMonitoring, PermissionAuthorizationState::denied},
        {MacPermission::microphone, PermissionAuthorizationState::required},
        {MacPermission::speechRecognition, PermissionAuthorizationState::restricted},
    };
    bool sendsCrashReports = true;
};

TEST_F(ProblemReportTest, DiagnosticsAreSixLines)
{
    const QStringList lines = collect().lines();
    const QStringList expected{
        QStringLiteral("Vellumet 2.4.1 (812)"),
        QStringLiteral("Debian GNU/Linux 12 (bookworm)"),
        QStringLiteral("Dell Inc. XPS 13 9310") + dot + QStringLiteral("11th Gen Intel(R) Core(TM) i7-1165G7 @ 2.80GHz")
            + dot + QStringLiteral("16 GB"),
        QStringLiteral("Plugins on: ") + CapabilityCatalog::title(Capability::clipboardHistory) + QStringLiteral(", ")
            + CapabilityCatalog::title(Capability::snippets),
        QStringLiteral("Permissions: Accessibility granted, Key and Pointer Reading denied, Microphone required, "
                       "Speech Recognition restricted, Screen Recording not requested"),
        QStringLiteral("Crash reports: on"),
    };
    EXPECT_EQ(lines, expected);
}

TEST_F(ProblemReportTest, NoPluginsCrashReportsOffAndUnreadableMachineValues)
{
    enabled.clear();
    sendsCrashReports = false;
    machine.model.reset();
    machine.processor.reset();
    machine.version = QStringLiteral("Version 12 (bookworm) Version ");
    const QStringList lines = collect().lines();
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[1], QStringLiteral("12 (bookworm) "));
    EXPECT_EQ(lines[2], QStringLiteral("Unknown computer") + dot + QStringLiteral("Unknown chip") + dot + QStringLiteral("16 GB"));
    EXPECT_EQ(lines[3], QStringLiteral("Plugins on: none"));
    EXPECT_EQ(lines[5], QStringLiteral("Crash reports: off"));
}

TEST_F(ProblemReportTest, MemoryIsWholeGibibytesRoundedDown)
{
    machine.memory = (qint64(16) << 30) - 1;
    EXPECT_TRUE(collect().lines()[2].endsWith(dot + QStringLiteral("15 GB")));
    machine.memory = qint64(16) << 30;
    EXPECT_TRUE(collect().lines()[2].endsWith(dot + QStringLiteral("16 GB")));
}

TEST_F(ProblemReportTest, DiagnosticsAreEqualExactlyWhenTheirLinesAre)
{
    const ProblemReportDiagnostics a = collect();
    ProblemReportDiagnostics b = a;
    b.permissions[0].second = QStringLiteral("GRANTED"); // lower-cased in the line, so the same text
    EXPECT_EQ(a, b);
    b.memoryGB = 8;
    EXPECT_NE(a, b);
}

// ---- the machine seam over system files -------------------------------------------------------

TEST(ProblemReportMachineTest, ReadsModelAndProcessorFromTheSystemFiles)
{
    const SystemProblemReportMachine machine(vl::test::fixturePath(QStringLiteral("app/machine_x86")));
    EXPECT_EQ(machine.machineModel(), QStringLiteral("Dell Inc. XPS 13 9310"));
    EXPECT_EQ(machine.processorName(), QStringLiteral("11th Gen Intel(R) Core(TM) i7-1165G7 @ 2.80GHz"));
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(ProblemReportMachineTest, FirmwarePlaceholdersZeroBytesAndMissingFiles)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const SystemProblemReportMachine machine(root.path());
    EXPECT_EQ(machine.machineModel(), std::nullopt);
    EXPECT_EQ(machine.processorName(), std::nullopt);

    const QString product = root.filePath(QStringLiteral("sys/class/dmi/id/product_name"));
    const QString vendor = root.filePath(QStringLiteral("sys/class/dmi/id/sys_vendor"));
    writeFile(product, "To be filled by O.E.M.\n");
    EXPECT_EQ(machine.machineModel(), std::nullopt);

    // Up to the first zero byte; a broken sequence is repaired, not dropped.
    static const char withZero[] = "ThinkPad X1 \xff" "Carbon\n\0garbage";
    writeFile(product, QByteArray(withZero, sizeof withZero - 1));
    writeFile(vendor, "LENOVO\n");
    EXPECT_EQ(machine.machineModel(), QStringLiteral("LENOVO ThinkPad X1 \uFFFDCarbon"));

    writeFile(product, "LENOVO ThinkPad\n");
    EXPECT_EQ(machine.machineModel(), QStringLiteral("LENOVO ThinkPad")) << "no vendor twice";

    writeFile(root.filePath(QStringLiteral("proc/cpuinfo")), "\n   \n");
    EXPECT_EQ(machine.processorName(), std::nullopt);
    writeFile(root.filePath(QStringLiteral("proc/cpuinfo")),
              "processor\t: 0\nBogoMIPS\t: 108.00\nProcessor\t: ARMv7 Processor rev 4 (v7l)\n");
    EXPECT_EQ(machine.processorName(), QStringLiteral("ARMv7 Processor rev 4 (v7l)"));
}

// ---- the e-mail rule and sending -------------------------------------------------------------

struct EmailCase {
    const char* email;
    bool valid;
};

class ProblemReportEmailTest : public ::testing::TestWithParam<EmailCase> {};

TEST_P(ProblemReportEmailTest, FollowsTheAddressRule)
{
    EXPECT_EQ(vl::app::isValidProblemReportEmail(QString::fromUtf8(GetParam().email)), GetParam().valid)
        << GetParam().email;
}

INSTANTIATE_TEST_SUITE_P(Addresses, ProblemReportEmailTest,
                         ::testing::Values(EmailCase{"ada@example.com", true},
                                           EmailCase{"ada.b+news'x@mail.example.co.uk", true},
                                           EmailCase{"o'neil_%-1@sub-domain.example.org", true},
                                           EmailCase{"j\xC3\xBCrgen@b\xC3\xBC" "cher.de", true},
                                           EmailCase{"\xE7\x94\xA8\xE6\x88\xB7@\xE4\xBE\x8B\xE5\xAD\x90.\xE5\x85\xAC\xE5\x8F\xB8", true},
                                           EmailCase{"e\xCC\x81mile@exa\xCC\x81mple.fr", true},
                                           EmailCase{"ada@example", false},
                                           EmailCase{"ada@example.c", false},
                                           EmailCase{"ada@example.c0m", false},
                                           EmailCase{"ada@example.com1", false},
                                           EmailCase{"ada example@example.com", false},
                                           EmailCase{"@example.com", false},
                                           EmailCase{"ada@@example.com", false},
                                           EmailCase{"ada@", false},
                                           EmailCase{"", false}));

TEST_F(ProblemReportTest, SendableNeedsADescriptionAndAValidOrEmptyAddress)
{
    const auto diagnostics = collect();
    const auto sendable = [&](const char* description, const char* email) {
        return ProblemReport{QString::fromUtf8(description), QString::fromUtf8(email), diagnostics}.isSendable();
    };
    EXPECT_FALSE(sendable("  \n\t ", ""));
    EXPECT_TRUE(sendable("  crash \n", ""));
    EXPECT_TRUE(sendable("crash", "   "));
    EXPECT_TRUE(sendable("crash", " ada@example.com \n"));
    EXPECT_FALSE(sendable("crash", "ada@example"));
}

TEST_F(ProblemReportTest, TheEventCarriesTheTrimmedTextTagsFingerprintAndContexts)
{
    const ProblemReport report{QStringLiteral("  It froze \n"), QStringLiteral(" ada@example.com "), collect()};
    const vl::app::CrashReportEvent event = report.makeEvent();
    EXPECT_EQ(event.level, vl::app::CrashReportEvent::Level::info);
    EXPECT_EQ(event.message, QStringLiteral("It froze"));
    EXPECT_EQ(event.tags, (std::map<QString, QString>{{QStringLiteral("report"), QStringLiteral("problem")}}));
    ASSERT_EQ(event.fingerprint.size(), 2);
    EXPECT_EQ(event.fingerprint[0], QStringLiteral("problem-report"));
    EXPECT_EQ(event.fingerprint[1], QString::fromLatin1(event.eventId.toByteArray(QUuid::Id128)));

    const QJsonObject context = event.contexts.at(QStringLiteral("report"));
    EXPECT_EQ(context.value(QStringLiteral("crash_reports")).toString(), QStringLiteral("on"));
    EXPECT_EQ(context.value(QStringLiteral("contact")).toString(), QStringLiteral("ada@example.com"));
    QStringList details;
    for (const auto& line : context.value(QStringLiteral("details")).toArray())
        details.append(line.toString());
    EXPECT_EQ(details, report.diagnostics.lines());

    const QJsonObject permissions = event.contexts.at(QStringLiteral("permissions"));
    EXPECT_EQ(permissions.size(), 5);
    EXPECT_EQ(permissions.value(QStringLiteral("Accessibility")).toString(), QStringLiteral("Granted"));
    EXPECT_EQ(permissions.value(QStringLiteral("Screen Recording")).toString(), QStringLiteral("Not Requested"));

    EXPECT_NE(report.makeEvent().fingerprint, event.fingerprint) << "every report is a group of its own";
}

TEST_F(ProblemReportTest, AnEmptyOrInvalidAddressNeverBecomesTheContact)
{
    for (const char* email : {"   ", "ada@example"}) {
        const ProblemReport report{QStringLiteral("It froze"), QString::fromUtf8(email), collect()};
        EXPECT_FALSE(report.makeEvent().contexts.at(QStringLiteral("report")).contains(QStringLiteral("contact")));
    }
}

TEST_F(ProblemReportTest, TheInertPresenterOnlyRemembersTheDiagnostics)
{
    vl::app::InertProblemReportPresenter presenter;
    bool sent = false;
    presenter.present(collect(), [&](const ProblemReport&) { return sent = true; });
    EXPECT_EQ(presenter.shownDiagnostics, collect());
    EXPECT_FALSE(sent);
}

// ---- the form and the window -----------------------------------------------------------------

class ProblemReportFormTest : public ProblemReportTest {
protected:
    template <class T>
    T* find(QWidget& root, const char* name)
    {
        return root.findChild<T*>(QString::fromLatin1(name));
    }
    void typeDescription(QWidget& root, const QString& text)
    {
        QWidget* editor = find<QWidget>(root, "problemReport.description");
        ASSERT_NE(editor, nullptr);
        QTest::keyClicks(editor, text);
    }
};

TEST_F(ProblemReportFormTest, SendReportFollowsTheDescriptionAndTheAddress)
{
    ProblemReportView view(collect(), true, [](const ProblemReport&) { return true; }, [] {});
    view.show();
    auto* send = find<QPushButton>(view, "problemReport.send");
    auto* invalid = find<QLabel>(view, "problemReport.invalidEmail");
    auto* email = find<QLineEdit>(view, "problemReport.email");
    ASSERT_TRUE(send && invalid && email);
    EXPECT_FALSE(send->isEnabled());
    EXPECT_FALSE(invalid->isVisible());

    typeDescription(view, QStringLiteral("   "));
    EXPECT_FALSE(send->isEnabled());
    typeDescription(view, QStringLiteral("crash"));
    EXPECT_TRUE(send->isEnabled());

    QTest::keyClicks(email, QStringLiteral("ada@example"));
    EXPECT_FALSE(send->isEnabled());
    EXPECT_TRUE(invalid->isVisible());
    QTest::keyClicks(email, QStringLiteral(".com"));
    EXPECT_TRUE(send->isEnabled());
    EXPECT_FALSE(invalid->isVisible());
}

TEST_F(ProblemReportFormTest, SendingHandsOverTheTextAsTypedAndShowsTheThanks)
{
    std::optional<ProblemReport> handed;
    int closes = 0;
    ProblemReportView view(collect(), true, [&](const ProblemReport& report) {
        handed = report;
        return true;
    }, [&] { ++closes; });
    view.show();
    typeDescription(view, QStringLiteral(" It \"froze\" -- twice "));
    find<QPushButton>(view, "problemReport.send")->click();

    ASSERT_TRUE(handed.has_value());
    EXPECT_EQ(handed->description, QStringLiteral(" It \"froze\" -- twice "));
    EXPECT_EQ(handed->diagnostics, collect());
    EXPECT_TRUE(view.isSent());
    EXPECT_TRUE(find<QLabel>(view, "problemReport.sent")->isVisible());
    EXPECT_FALSE(find<QPushButton>(view, "problemReport.send")->isVisible());
    find<QPushButton>(view, "problemReport.done")->click();
    EXPECT_EQ(closes, 1);
}

TEST_F(ProblemReportFormTest, AReportThatDidNotGoKeepsTheFormAsItWas)
{
    int attempts = 0;
    ProblemReportView view(collect(), true, [&](const ProblemReport&) {
        ++attempts;
        return false;
    }, [] {});
    view.show();
    typeDescription(view, QStringLiteral("crash"));
    QTest::keyClicks(find<QLineEdit>(view, "problemReport.email"), QStringLiteral("ada@example.com"));
    find<QPushButton>(view, "problemReport.send")->click();
    EXPECT_EQ(attempts, 1);
    EXPECT_FALSE(view.isSent());
    EXPECT_EQ(view.description(), QStringLiteral("crash"));
    EXPECT_EQ(view.email(), QStringLiteral("ada@example.com"));
    EXPECT_TRUE(find<QPushButton>(view, "problemReport.send")->isVisible());
}

TEST_F(ProblemReportFormTest, ABuildWithoutDestinationCannotSend)
{
    bool sent = false;
    ProblemReportView view(collect(), false, [&](const ProblemReport&) { return sent = true; }, [] {});
    view.show();
    typeDescription(view, QStringLiteral("crash"));
    auto* send = find<QPushButton>(view, "problemReport.send");
    EXPECT_FALSE(send->isEnabled());
    view.sendReport();
    EXPECT_FALSE(sent);
    EXPECT_TRUE(view.noteText().startsWith(QStringLiteral("This build of Vellumet can't send reports.")));
    EXPECT_EQ(find<QLabel>(view, "problemReport.note")->text(), view.noteText());
    EXPECT_EQ(find<QLabel>(view, "problemReport.included")->text(), collect().lines().join(QLatin1Char('\n')));
}

TEST_F(ProblemReportFormTest, OneWindowAtATimeAndAFreshFormAfterClosing)
{
    ProblemReportWindowController controller([] { return true; });
    controller.present(collect(), [](const ProblemReport&) { return true; });
    QPointer<QDialog> first = controller.window();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Report a Problem"));
    EXPECT_EQ(first->objectName(), QStringLiteral("problemReport"));
    EXPECT_FALSE(first->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(first->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    typeDescription(*first, QStringLiteral("typed"));

    // Asking again while it is open only brings it forward: same window, same text, old lines.
    enabled.clear();
    controller.present(collect(), [](const ProblemReport&) { return true; });
    EXPECT_EQ(controller.window(), first.data());
    EXPECT_EQ(first->findChild<ProblemReportView*>()->description(), QStringLiteral("typed"));
    EXPECT_NE(first->findChild<QLabel*>(QStringLiteral("problemReport.included"))->text(),
              collect().lines().join(QLatin1Char('\n')));

    first->findChild<QPushButton*>(QStringLiteral("problemReport.cancel"))->click();
    EXPECT_EQ(controller.window(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());

    controller.present(collect(), [](const ProblemReport&) { return true; });
    ASSERT_NE(controller.window(), nullptr);
    auto* form = controller.window()->findChild<ProblemReportView*>();
    EXPECT_EQ(form->description(), QString());
    EXPECT_EQ(controller.window()->findChild<QLabel*>(QStringLiteral("problemReport.included"))->text(),
              collect().lines().join(QLatin1Char('\n')));
}

} // namespace
