// The capture context: the development-host table, its JSON form, the page address read through a
// simulated browser's accessibility tree within its limits and budget, and the reader's answers
// for this program, an ordinary application, a browser with and without accessibility, and a
// browser that never answers.
#include "recording/engine/context/recording_capture_context.h"
#include "recording/engine/context/recording_capture_context_reader.h"
#include "recording/engine/context/recording_page_address.h"

#include "core/web_page_host.h"
#include "platform/accessibility/accessibility_names.h"
#include "platform/accessibility/simulated_accessibility.h"
#include "platform/workspace/simulated_workspace.h"

#include "common/await_task.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <future>
#include <thread>

namespace vl::recording {
namespace {

namespace ax = platform::axAttribute;

struct DevHostCase {
    const char* address;
    std::optional<QString> devHost;
    std::optional<QString> domain;
};

class RecordingCaptureContextAddressTest : public ::testing::TestWithParam<DevHostCase> {};

TEST_P(RecordingCaptureContextAddressTest, AnAddressGivesItsDomainOrDevelopmentHost)
{
    const auto& c = GetParam();
    const std::optional<QString> address = QString::fromUtf8(c.address);
    EXPECT_EQ(RecordingCaptureContext::developmentHost(address), c.devHost) << c.address;
    EXPECT_EQ(vl::core::WebPageHost::publicHost(address), c.domain) << c.address;
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, RecordingCaptureContextAddressTest,
    ::testing::Values(DevHostCase{"http://localhost:3000/app", QStringLiteral("localhost:3000"), std::nullopt},
                      DevHostCase{"https://app.test/", QStringLiteral("app.test"), std::nullopt},
                      DevHostCase{"http://127.0.0.1:8080/", QStringLiteral("127.0.0.1:8080"), std::nullopt},
                      DevHostCase{"http://127.0.0.1:8765/", QStringLiteral("127.0.0.1:8765"), std::nullopt},
                      DevHostCase{"http://test/", std::nullopt, std::nullopt},
                      DevHostCase{"http://192.168.1.10/", std::nullopt, std::nullopt},
                      DevHostCase{"http://my_app.localhost/", std::nullopt, std::nullopt},
                      DevHostCase{"https://api.dev.localhost/", QStringLiteral("api.dev.localhost"), std::nullopt},
                      DevHostCase{"https://Example.COM.:8443/x", std::nullopt, QStringLiteral("example.com")},
                      DevHostCase{"ftp://localhost/", std::nullopt, std::nullopt}));

TEST(RecordingCaptureContextTest, OnlyPresentMembersAreWrittenAndMissingOnesReadAsAbsent)
{
    RecordingCaptureContext context;
    context.appName = QStringLiteral("Terminal");
    EXPECT_EQ(QJsonDocument(context.toJson().toObject()).toJson(QJsonDocument::Compact), QByteArray(R"({"appName":"Terminal"})"));
    EXPECT_EQ(RecordingCaptureContext::fromJson(context.toJson()), context);
    RecordingCaptureContext full{QStringLiteral("chromium"), QStringLiteral("Chromium"), std::nullopt,
                                 QStringLiteral("localhost:3000")};
    EXPECT_EQ(RecordingCaptureContext::fromJson(full.toJson()), full);
    EXPECT_EQ(RecordingCaptureContext::fromJson(QJsonObject{}), RecordingCaptureContext::empty());
}

// A browser's tree: an application, its focused window and `depth` levels of groups down to a web
// area with the address.
struct ContextBrowser {
    platform::SimulatedAccessibility accessibility;
    platform::AccessibilityElement window;

    ContextBrowser(qint32 pid, int depth, const QString& address, int siblingsFirst = 0)
    {
        const auto application = accessibility.addApplication(pid, QStringLiteral("Chromium"));
        window = accessibility.addElement(application, platform::axRole::window);
        accessibility.setAttribute(application, ax::focusedWindow, window);
        auto parent = window;
        for (int i = 0; i < siblingsFirst; ++i)
            accessibility.addElement(window, platform::axRole::group);
        for (int level = 1; level < depth; ++level)
            parent = accessibility.addElement(parent, platform::axRole::group);
        accessibility.addElement(parent, platform::axRole::webArea, {{ax::url, address}});
    }
};

TEST(RecordingPageAddressTest, TheWebAreaIsFoundWithinTenLevelsAndFourHundredElements)
{
    ContextBrowser sixDown(41, 6, QStringLiteral("http://127.0.0.1:8765/"));
    EXPECT_EQ(RecordingPageAddress::read(sixDown.accessibility, 41), QStringLiteral("http://127.0.0.1:8765/"));
    ContextBrowser tenDown(42, 10, QStringLiteral("https://example.com/"));
    EXPECT_EQ(RecordingPageAddress::read(tenDown.accessibility, 42), QStringLiteral("https://example.com/"));
    ContextBrowser elevenDown(43, 11, QStringLiteral("https://example.com/"));
    EXPECT_EQ(RecordingPageAddress::read(elevenDown.accessibility, 43), std::nullopt) << "deeper than depth 10";
    ContextBrowser crowded(44, 1, QStringLiteral("https://example.com/"), 400);
    EXPECT_EQ(RecordingPageAddress::read(crowded.accessibility, 44), std::nullopt) << "beyond the 400th element";
    ContextBrowser justInside(45, 1, QStringLiteral("https://example.com/"), 398);
    EXPECT_EQ(RecordingPageAddress::read(justInside.accessibility, 45), QStringLiteral("https://example.com/"));
}

TEST(RecordingPageAddressTest, AWindowThatNamesItsDocumentNeedsNoWalk)
{
    ContextBrowser browser(46, 3, QStringLiteral("https://deep.example.com/"));
    browser.accessibility.setAttribute(browser.window, ax::document, QStringLiteral("https://top.example.org/"));
    EXPECT_EQ(RecordingPageAddress::read(browser.accessibility, 46), QStringLiteral("https://top.example.org/"));
}

// A browser that answers each message only after 0.15 s (under the per-message limit): a real
// wait on every request, as a busy browser makes the reader wait.
class ContextSlowBrowser final : public platform::AccessibilityInterface {
public:
    explicit ContextSlowBrowser(std::shared_ptr<platform::SimulatedAccessibility> tree, double seconds)
        : m_tree(std::move(tree))
        , m_seconds(seconds)
    {
    }
    bool isAvailable() const override { return true; }
    platform::OwnProcessAnswering ownProcessAnswering() const override { return m_tree->ownProcessAnswering(); }
    platform::AccessibilityElement applicationElement(qint32 pid) override { return m_tree->applicationElement(pid); }
    std::optional<qint32> processId(const platform::AccessibilityElement& element) override
    {
        return m_tree->processId(element);
    }
    platform::AccessibilityResult<platform::AccessibilityValue> copyAttributeValue(const platform::AccessibilityElement& element,
                                                                                   const QString& attribute) override
    {
        ++requests;
        const double timeout = element.handle() ? element.handle()->messagingTimeout() : 0;
        std::this_thread::sleep_for(std::chrono::duration<double>(std::min(m_seconds, timeout)));
        if (timeout < m_seconds)
            return platform::AccessibilityResult<platform::AccessibilityValue>::failed(platform::AccessibilityError::cannotComplete);
        return m_tree->copyAttributeValue(element, attribute);
    }
    platform::AccessibilityResult<QStringList> copyAttributeNames(const platform::AccessibilityElement& element) override
    {
        return m_tree->copyAttributeNames(element);
    }
    platform::AccessibilityResult<QStringList> copyActionNames(const platform::AccessibilityElement& element) override
    {
        return m_tree->copyActionNames(element);
    }
    platform::AccessibilityError setAttributeValue(const platform::AccessibilityElement& element, const QString& attribute,
                                                   const platform::AccessibilityValue& value) override
    {
        return m_tree->setAttributeValue(element, attribute, value);
    }
    platform::AccessibilityError performAction(const platform::AccessibilityElement& element, const QString& action) override
    {
        return m_tree->performAction(element, action);
    }
    platform::AccessibilityResult<platform::AccessibilityElement> copyElementAtPosition(
        const platform::AccessibilityElement& application, QPointF point) override
    {
        return m_tree->copyElementAtPosition(application, point);
    }
    std::atomic<int> requests{0};

private:
    std::shared_ptr<platform::SimulatedAccessibility> m_tree;
    double m_seconds;
};

TEST(RecordingPageAddressTest, ASlowBrowserCostsTheBudgetAndNoMore)
{
    auto tree = std::make_shared<platform::SimulatedAccessibility>();
    const auto application = tree->addApplication(47);
    const auto window = tree->addElement(application, platform::axRole::window);
    tree->setAttribute(application, ax::focusedWindow, window);
    auto parent = window;
    for (int level = 1; level < 8; ++level)
        parent = tree->addElement(parent, platform::axRole::group);
    tree->addElement(parent, platform::axRole::webArea, {{ax::url, QStringLiteral("https://example.com/")}});
    ContextSlowBrowser browser(tree, 0.15);
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(RecordingPageAddress::read(browser, 47), std::nullopt) << "the web area lies past what the budget reaches";
    EXPECT_LE(timer.elapsed(), 1100);
    EXPECT_GE(timer.elapsed(), 900) << "the budget was used";
    // A browser slower than the per-message limit answers nothing at all.
    ContextSlowBrowser stuck(tree, 30.0);
    timer.restart();
    EXPECT_EQ(RecordingPageAddress::read(stuck, 47), std::nullopt);
    EXPECT_LE(timer.elapsed(), 1100);
    EXPECT_EQ(stuck.requests.load(), 1) << "no window, no walk: one message of 0.2 s";
}

class RecordingCaptureContextReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        workspace.launch({100, QStringLiteral("Chromium"), QStringLiteral("chromium"), QStringLiteral("chromium")});
        workspace.launch({200, QStringLiteral("XTerm"), QStringLiteral("xterm"), QStringLiteral("xterm")});
        workspace.launch({300, QStringLiteral("Vellumet"), QStringLiteral("vellumet"), QStringLiteral("vellumet")});
        accessibility = std::make_shared<platform::SimulatedAccessibility>();
        const auto application = accessibility->addApplication(100);
        const auto window = accessibility->addElement(application, platform::axRole::window);
        accessibility->setAttribute(application, ax::focusedWindow, window);
        auto parent = window;
        for (int level = 1; level < 6; ++level)
            parent = accessibility->addElement(parent, platform::axRole::group);
        accessibility->addElement(parent, platform::axRole::webArea, {{ax::url, QStringLiteral("http://127.0.0.1:8765/")}});
    }

    RecordingCaptureContextReader reader()
    {
        RecordingCaptureContextReader::SystemParts parts;
        parts.workspace = &workspace;
        parts.ownProcessID = 300;
        parts.webBrowsers = [this] {
            ++browserQueries;
            return QSet<QString>{QStringLiteral("chromium")};
        };
        parts.isTrusted = [this] { return trusted; };
        parts.accessibility = accessibility;
        return RecordingCaptureContextReader::system(parts);
    }

    void front(platform::ProcessId pid, platform::WindowId window)
    {
        workspace.openWindow({window, pid, {}, {}, QStringLiteral("window")});
    }

    platform::SimulatedWorkspace workspace;
    std::shared_ptr<platform::SimulatedAccessibility> accessibility;
    bool trusted = true;
    int browserQueries = 0;
};

TEST_F(RecordingCaptureContextReaderTest, EachFrontApplicationGivesWhatItCan)
{
    auto system = reader();
    EXPECT_EQ(vl::test::awaitTask(system.read()), RecordingCaptureContext::empty()) << "nothing in front";
    front(300, 3001);
    EXPECT_EQ(vl::test::awaitTask(system.read()), RecordingCaptureContext::empty()) << "this program in front";
    front(200, 2001);
    EXPECT_EQ(vl::test::awaitTask(system.read()),
              (RecordingCaptureContext{QStringLiteral("xterm"), QStringLiteral("XTerm"), std::nullopt, std::nullopt}));
    front(100, 1001);
    EXPECT_EQ(vl::test::awaitTask(system.read()), (RecordingCaptureContext{QStringLiteral("chromium"), QStringLiteral("Chromium"),
                                                                           std::nullopt, QStringLiteral("127.0.0.1:8765")}));
    trusted = false;
    EXPECT_EQ(vl::test::awaitTask(system.read()),
              (RecordingCaptureContext{QStringLiteral("chromium"), QStringLiteral("Chromium"), std::nullopt, std::nullopt}))
        << "accessibility off: the name only";
    EXPECT_EQ(browserQueries, 1) << "the browser set is made once";
    EXPECT_EQ(vl::test::awaitTask(RecordingCaptureContextReader::none().read()), RecordingCaptureContext::empty());
}

// The accessibility question waits on the session bus (up to a second): it is asked off the main
// thread, which keeps serving its events meanwhile. Here the answer comes only once the main
// thread has run an event: asked on the main thread it would never come.
TEST_F(RecordingCaptureContextReaderTest, TheAccessibilityQuestionWaitsOffTheMainThread)
{
    front(100, 1001);
    auto answered = std::make_shared<std::promise<void>>();
    std::shared_future<void> answer = answered->get_future().share();
    std::atomic<bool> askedOnMainThread = false;
    std::atomic<int> asked = 0;
    RecordingCaptureContextReader::SystemParts parts;
    parts.workspace = &workspace;
    parts.ownProcessID = 300;
    parts.webBrowsers = [] { return QSet<QString>{QStringLiteral("chromium")}; };
    parts.isTrusted = [&, answer] {
        ++asked;
        askedOnMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        return answer.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    };
    parts.accessibility = accessibility;
    auto system = RecordingCaptureContextReader::system(parts);
    QTimer::singleShot(0, [answered] { answered->set_value(); });
    EXPECT_EQ(vl::test::awaitTask(system.read()), (RecordingCaptureContext{QStringLiteral("chromium"), QStringLiteral("Chromium"),
                                                                           std::nullopt, QStringLiteral("127.0.0.1:8765")}));
    EXPECT_EQ(asked.load(), 1);
    EXPECT_FALSE(askedOnMainThread.load());
    // An ordinary application in front asks nothing.
    front(200, 2001);
    static_cast<void>(vl::test::awaitTask(system.read()));
    EXPECT_EQ(asked.load(), 1);
}

TEST_F(RecordingCaptureContextReaderTest, ABrowserThatNeverAnswersHoldsTheReaderNoLongerThanItsBudget)
{
    front(100, 1001);
    RecordingCaptureContextReader::SystemParts parts;
    parts.workspace = &workspace;
    parts.ownProcessID = 300;
    parts.webBrowsers = [] { return QSet<QString>{QStringLiteral("chromium")}; };
    parts.isTrusted = [] { return true; };
    parts.accessibility = std::make_shared<ContextSlowBrowser>(accessibility, 30.0);
    auto system = RecordingCaptureContextReader::system(parts);
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(vl::test::awaitTask(system.read()),
              (RecordingCaptureContext{QStringLiteral("chromium"), QStringLiteral("Chromium"), std::nullopt, std::nullopt}));
    EXPECT_LE(timer.elapsed(), 1100);
}

} // namespace
} // namespace vl::recording
