#include "foundation/accessibility_client.h"
#include "platform/accessibility/accessibility_names.h"
#include "platform/accessibility/simulated_accessibility.h"
#include "support/serial_queue.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <functional>

using vl::core::AXShortcutEvidence;
using vl::foundation::AccessibilityClient;
using vl::platform::AccessibilityElement;
using vl::platform::AccessibilityError;
using vl::platform::AccessibilityValue;
using vl::platform::OwnProcessAnswering;
using vl::platform::SimulatedAccessibility;
namespace axAttribute = vl::platform::axAttribute;
namespace axRole = vl::platform::axRole;

namespace {

// Above the highest process id Linux ever gives (4,194,304): never this test program's own, which the
// client refuses to ask.
constexpr qint32 kOtherApp = 5004242;

qint32 ownPid()
{
    return qint32(QCoreApplication::applicationPid());
}

// Runs `work` on a fresh thread while the main thread keeps its event loop turning, so requests
// carried to the main thread can be served.
void runOnBackgroundThread(const std::function<void()>& work)
{
    QEventLoop loop;
    QThread* thread = QThread::create(work);
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    thread->start();
    loop.exec();
    ASSERT_TRUE(thread->isFinished()) << "the background request did not finish";
    delete thread;
}

class AccessibilityClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        app = sim->addApplication(kOtherApp, QStringLiteral("Editor"));
        window = sim->addElement(app, axRole::window, {{axAttribute::title, QStringLiteral("Untitled")}});
        sim->setFrame(window, QRectF(100, 100, 800, 600));
        button = sim->addElement(window, axRole::button, {{axAttribute::title, QStringLiteral("Save")}});
        sim->setFrame(button, QRectF(120, 650, 80, 30));
        sim->setActions(button, {QStringLiteral("AXPress"), QStringLiteral("AXShowMenu")});
        menuItem = sim->addElement(window, axRole::menuItem,
                                   {{axAttribute::menuItemCmdChar, QStringLiteral("K")},
                                    {axAttribute::menuItemCmdModifiers, 1}});
    }

    AccessibilityClient coachClient() const { return AccessibilityClient(sim, 0.25f, false); }

    std::shared_ptr<SimulatedAccessibility> sim = std::make_shared<SimulatedAccessibility>();
    AccessibilityElement app, window, button, menuItem;
};

TEST_F(AccessibilityClientTest, SetsTheClientTimeoutOnEveryElementBeforeAsking)
{
    const AccessibilityClient client = coachClient();
    EXPECT_EQ(client.attributeValue(axAttribute::title, button), AccessibilityValue(QStringLiteral("Save")));
    EXPECT_EQ(client.actionNames(button), QStringList({QStringLiteral("AXPress"), QStringLiteral("AXShowMenu")}));
    const auto hit = client.elementAtPosition(kOtherApp, QPointF(130, 660));
    ASSERT_TRUE(hit);
    EXPECT_EQ(*hit, button);

    const auto requests = sim->requests();
    ASSERT_EQ(requests.size(), 3);
    for (const auto& request : requests)
        EXPECT_FLOAT_EQ(request.messagingTimeout, 0.25f);
}

TEST_F(AccessibilityClientTest, PointAndSizeValuesOnlyFromValuesOfThatShape)
{
    const AccessibilityClient client = coachClient();
    EXPECT_EQ(client.pointValue(axAttribute::position, button), QPointF(120, 650));
    EXPECT_EQ(client.sizeValue(axAttribute::size, button), QSizeF(80, 30));
    EXPECT_EQ(client.pointValue(axAttribute::size, button), std::nullopt);
    EXPECT_EQ(client.sizeValue(axAttribute::position, button), std::nullopt);
    EXPECT_EQ(client.pointValue(axAttribute::title, button), std::nullopt);
    EXPECT_EQ(client.pointValue(axAttribute::frame, button), std::nullopt);
}

// Each reading operation, with whether it returned something.
struct ReadingOperation {
    const char* name;
    std::function<bool(const AccessibilityClient&, const AccessibilityElement& element)> answered;
};

const std::vector<ReadingOperation>& readingOperations()
{
    static const std::vector<ReadingOperation> operations = {
        {"attributeValue",
         [](const AccessibilityClient& c, const AccessibilityElement& e) {
             return c.attributeValue(axAttribute::title, e).has_value();
         }},
        {"pointValue",
         [](const AccessibilityClient& c, const AccessibilityElement& e) {
             return c.pointValue(axAttribute::position, e).has_value();
         }},
        {"actionNames",
         [](const AccessibilityClient& c, const AccessibilityElement& e) { return !c.actionNames(e).isEmpty(); }},
        {"elementAtPosition",
         [](const AccessibilityClient& c, const AccessibilityElement&) {
             return c.elementAtPosition(kOtherApp, QPointF(130, 660)).has_value();
         }},
        {"menuItemShortcut",
         [](const AccessibilityClient& c, const AccessibilityElement& e) {
             return c.menuItemShortcut(e) != AXShortcutEvidence{};
         }},
    };
    return operations;
}

TEST_F(AccessibilityClientTest, AnApplicationThatTimesOutIsNoLongerAskedByAnyRead)
{
    for (const ReadingOperation& marking : readingOperations()) {
        SCOPED_TRACE(marking.name);
        const AccessibilityClient client = coachClient();
        sim->setUnresponsive(kOtherApp, true);
        const AccessibilityElement target = std::string(marking.name) == "menuItemShortcut" ? menuItem : button;
        EXPECT_FALSE(marking.answered(client, target));
        EXPECT_TRUE(client.isUnresponsive(kOtherApp));

        // The application answers again, but the client does not ask it.
        sim->setUnresponsive(kOtherApp, false);
        sim->resetRequests();
        for (const ReadingOperation& read : readingOperations()) {
            SCOPED_TRACE(read.name);
            EXPECT_FALSE(read.answered(client, std::string(read.name) == "menuItemShortcut" ? menuItem : button));
        }
        EXPECT_EQ(sim->requestCount(), 0);

        // A change is still sent.
        EXPECT_EQ(client.setAttribute(axAttribute::title, button, QStringLiteral("Saved")), AccessibilityError::success);
        EXPECT_EQ(client.performAction(QStringLiteral("AXPress"), button), AccessibilityError::success);
        EXPECT_EQ(sim->requestCount(kOtherApp), 2);
        sim->resetRequests();
    }
}

TEST_F(AccessibilityClientTest, TheFirstTimeoutOfAMenuItemLeavesTheRestOfTheEvidenceUnasked)
{
    const AccessibilityClient client = coachClient();
    sim->setUnresponsive(kOtherApp, true);
    EXPECT_EQ(client.menuItemShortcut(menuItem), AXShortcutEvidence{});
    EXPECT_EQ(sim->requestCount(), 1);
}

TEST_F(AccessibilityClientTest, ASlowApplicationTimesOutOnlyForAClientWithAShorterTimeout)
{
    sim->setAnswerDelay(kOtherApp, 0.5);
    const AccessibilityClient quick = coachClient();
    const AccessibilityClient patient(sim, 1.0f, false);
    const AccessibilityClient systemDefault(sim, 0.0f, true);

    EXPECT_EQ(quick.attributeValue(axAttribute::title, button), std::nullopt);
    EXPECT_TRUE(quick.isUnresponsive(kOtherApp));
    EXPECT_EQ(patient.attributeValue(axAttribute::title, button), AccessibilityValue(QStringLiteral("Save")));
    EXPECT_EQ(systemDefault.attributeValue(axAttribute::title, button), AccessibilityValue(QStringLiteral("Save")));
    EXPECT_FALSE(patient.isUnresponsive(kOtherApp));
    EXPECT_FALSE(systemDefault.isUnresponsive(kOtherApp));
}

// The coach's client on a loaded desktop: an application that answers later than the quarter
// second is read a second time with the patient timeout, and from then on with it alone; one that
// does not answer that time either is no longer asked. Per reading operation and answer delay.
TEST_F(AccessibilityClientTest, ALateAnswerIsReadWithThePatientTimeoutAndAMissingOneMarksTheApplication)
{
    struct Case {
        double answerDelay;
        bool answered;
        // The timeouts of the first read's requests, and of a second read's.
        QList<float> firstRead;
        QList<float> secondRead;
    };
    const QList<Case> cases = {
        {0.1, true, {0.25f}, {0.25f}},
        {0.5, true, {0.25f, 2.0f}, {2.0f}},
        {1.9, true, {0.25f, 2.0f}, {2.0f}},
        {2.5, false, {0.25f, 2.0f}, {}},
    };
    const auto timeouts = [&] {
        QList<float> seen;
        for (const auto& request : sim->requests())
            seen.append(request.messagingTimeout);
        sim->resetRequests();
        return seen;
    };
    for (const ReadingOperation& operation : readingOperations()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(operation.name) + " delay " + std::to_string(c.answerDelay));
            const AccessibilityClient client(sim, 0.25f, false, nullptr, std::nullopt, 2.0f);
            const AccessibilityElement target = std::string(operation.name) == "menuItemShortcut" ? menuItem : button;
            sim->setAnswerDelay(kOtherApp, c.answerDelay);
            sim->resetRequests();
            EXPECT_EQ(operation.answered(client, target), c.answered);
            // The shortcut's four reads: the first one finds the application slow, the rest
            // are read patiently at once.
            QList<float> first = timeouts();
            if (std::string(operation.name) == "menuItemShortcut" && c.answered)
                first = first.mid(0, c.firstRead.size());
            EXPECT_EQ(first, c.firstRead);
            EXPECT_EQ(client.isSlow(kOtherApp), c.firstRead.size() == 2 && c.answered);
            EXPECT_EQ(client.isUnresponsive(kOtherApp), !c.answered);

            EXPECT_EQ(operation.answered(client, target), c.answered);
            QList<float> second = timeouts();
            if (std::string(operation.name) == "menuItemShortcut" && c.answered)
                second = second.mid(0, 1);
            EXPECT_EQ(second, c.secondRead);

            // Forgotten, the application gets the quarter second again.
            client.forget(kOtherApp);
            EXPECT_FALSE(client.isSlow(kOtherApp));
            EXPECT_FALSE(client.isUnresponsive(kOtherApp));
            sim->setAnswerDelay(kOtherApp, 0);
            EXPECT_TRUE(operation.answered(client, target));
            EXPECT_EQ(timeouts().value(0), 0.25f);
        }
    }
}

TEST_F(AccessibilityClientTest, AChangeIsNeverSentTwiceButASlowApplicationGetsThePatientTimeout)
{
    const AccessibilityClient client(sim, 0.25f, false, nullptr, std::nullopt, 2.0f);
    sim->setAnswerDelay(kOtherApp, 0.5);
    EXPECT_EQ(client.setAttribute(axAttribute::title, button, QStringLiteral("x")), AccessibilityError::cannotComplete);
    EXPECT_EQ(sim->requestCount(), 1);
    EXPECT_TRUE(client.isUnresponsive(kOtherApp));

    client.forget(kOtherApp);
    ASSERT_TRUE(client.attributeValue(axAttribute::title, button));
    ASSERT_TRUE(client.isSlow(kOtherApp));
    sim->resetRequests();
    EXPECT_EQ(client.performAction(QStringLiteral("AXPress"), button), AccessibilityError::success);
    ASSERT_EQ(sim->requestCount(), 1);
    EXPECT_FLOAT_EQ(sim->requests().first().messagingTimeout, 2.0f);
}

TEST_F(AccessibilityClientTest, OtherErrorsDoNotMarkTheApplication)
{
    const AccessibilityClient client = coachClient();
    EXPECT_EQ(client.attributeValue(QStringLiteral("AXNoSuchAttribute"), button), std::nullopt);
    sim->setAttributeError(button, axAttribute::value, AccessibilityError::noValue);
    EXPECT_EQ(client.attributeValue(axAttribute::value, button), std::nullopt);
    EXPECT_EQ(client.actionNames(window), QStringList{});
    EXPECT_EQ(client.setAttribute(QStringLiteral("AXNoSuchAttribute"), button, 1), AccessibilityError::attributeUnsupported);
    EXPECT_EQ(client.performAction(QStringLiteral("AXRaise"), button), AccessibilityError::actionUnsupported);
    sim->setAvailable(false);
    EXPECT_EQ(client.attributeValue(axAttribute::title, button), std::nullopt);
    sim->setAvailable(true);
    const AccessibilityElement gone = sim->addElement(window, axRole::button);
    sim->remove(gone);
    EXPECT_EQ(client.attributeValue(axAttribute::title, gone), std::nullopt);

    EXPECT_FALSE(client.isUnresponsive(kOtherApp));
    EXPECT_EQ(client.attributeValue(axAttribute::title, button), AccessibilityValue(QStringLiteral("Save")));
}

TEST_F(AccessibilityClientTest, CopiesShareTheUnresponsiveSetButSeparateClientsDoNot)
{
    const AccessibilityClient client = coachClient();
    const AccessibilityClient copy = client;
    const AccessibilityClient separate = coachClient();
    sim->setUnresponsive(kOtherApp, true);
    EXPECT_EQ(copy.attributeValue(axAttribute::title, button), std::nullopt);
    sim->setUnresponsive(kOtherApp, false);

    EXPECT_TRUE(client.isUnresponsive(kOtherApp));
    EXPECT_EQ(client.attributeValue(axAttribute::title, button), std::nullopt);
    EXPECT_FALSE(separate.isUnresponsive(kOtherApp));
    EXPECT_EQ(separate.attributeValue(axAttribute::title, button), AccessibilityValue(QStringLiteral("Save")));
}

TEST_F(AccessibilityClientTest, ForgetAsksTheApplicationAgainInEveryCopy)
{
    const AccessibilityClient client = coachClient();
    const AccessibilityClient copy = client;
    sim->setUnresponsive(kOtherApp, true);
    EXPECT_EQ(client.attributeValue(axAttribute::title, button), std::nullopt);
    sim->setUnresponsive(kOtherApp, false);

    copy.forget(kOtherApp);
    EXPECT_FALSE(client.isUnresponsive(kOtherApp));
    EXPECT_EQ(client.attributeValue(axAttribute::title, button), AccessibilityValue(QStringLiteral("Save")));
    EXPECT_TRUE(client.elementAtPosition(kOtherApp, QPointF(130, 660)).has_value());
    copy.forget(kOtherApp); // forgetting what is not there is harmless
    EXPECT_FALSE(client.isUnresponsive(kOtherApp));
}

TEST_F(AccessibilityClientTest, ASetAttributeThatTimesOutMarksTheApplication)
{
    const AccessibilityClient client = coachClient();
    sim->setUnresponsive(kOtherApp, true);
    EXPECT_EQ(client.setAttribute(axAttribute::title, button, QStringLiteral("x")), AccessibilityError::cannotComplete);
    EXPECT_TRUE(client.isUnresponsive(kOtherApp));
}

TEST_F(AccessibilityClientTest, AnElementWithoutAProcessIdIsNeverAsked)
{
    const AccessibilityClient client = coachClient();
    sim->setProcessIdReadable(button, false);
    EXPECT_EQ(client.attributeValue(axAttribute::title, button), std::nullopt);
    EXPECT_EQ(client.actionNames(button), QStringList{});
    EXPECT_EQ(client.setAttribute(axAttribute::title, button, QStringLiteral("x")), AccessibilityError::cannotComplete);
    EXPECT_EQ(client.performAction(QStringLiteral("AXPress"), button), AccessibilityError::cannotComplete);
    EXPECT_EQ(client.menuItemShortcut(button), AXShortcutEvidence{});
    EXPECT_EQ(sim->requestCount(), 0);
    EXPECT_FALSE(client.isUnresponsive(kOtherApp));
}

TEST_F(AccessibilityClientTest, MenuItemShortcutReadsTheFourAttributes)
{
    const AccessibilityClient client = coachClient();
    sim->setAttribute(menuItem, axAttribute::menuItemCmdGlyph, 0);
    sim->setAttribute(menuItem, axAttribute::menuItemCmdVirtualKey, QStringLiteral("not a number"));
    const AXShortcutEvidence evidence = client.menuItemShortcut(menuItem);
    EXPECT_EQ(evidence.commandCharacter, QStringLiteral("K"));
    EXPECT_EQ(evidence.modifiers, 1);
    EXPECT_EQ(evidence.commandGlyph, 0);
    EXPECT_EQ(evidence.virtualKey, std::nullopt);

    // A menu item without a shortcut, and a character that is not text.
    const AccessibilityElement plain = sim->addElement(window, axRole::menuItem, {{axAttribute::menuItemCmdChar, 7}});
    EXPECT_EQ(client.menuItemShortcut(plain), AXShortcutEvidence{});
}

// ---- the program's own process -------------------------------------------------------------------

class OwnProcessTest : public AccessibilityClientTest {
protected:
    void SetUp() override
    {
        AccessibilityClientTest::SetUp();
        ownApp = sim->addApplication(ownPid(), QStringLiteral("Vellumet"));
        ownButton = sim->addElement(ownApp, axRole::button, {{axAttribute::title, QStringLiteral("Own")}});
        sim->setFrame(ownButton, QRectF(0, 0, 50, 50));
    }

    QThread* lastRequestThread() const
    {
        const auto requests = sim->requests();
        return requests.isEmpty() ? nullptr : requests.last().thread;
    }

    AccessibilityElement ownApp, ownButton;
};

TEST_F(OwnProcessTest, AClientThatMayNotMessageItRefusesWithoutAsking)
{
    const AccessibilityClient client = coachClient();
    EXPECT_EQ(client.attributeValue(axAttribute::title, ownButton), std::nullopt);
    EXPECT_EQ(client.actionNames(ownButton), QStringList{});
    EXPECT_EQ(client.elementAtPosition(ownPid(), QPointF(10, 10)), std::nullopt);
    EXPECT_EQ(client.setAttribute(axAttribute::title, ownButton, QStringLiteral("x")), AccessibilityError::cannotComplete);
    EXPECT_EQ(client.performAction(QStringLiteral("AXPress"), ownButton), AccessibilityError::cannotComplete);
    EXPECT_EQ(sim->requestCount(), 0);
    EXPECT_FALSE(client.isUnresponsive(ownPid()));
}

TEST_F(OwnProcessTest, AnElementOfTheOwnProcessFoundThroughAnotherApplication)
{
    // An embedded view: found at a point of another application, answered by this program.
    const AccessibilityElement embedded = sim->addElement(window, axRole::group);
    sim->setFrame(embedded, QRectF(500, 200, 100, 100));
    sim->setOwningProcess(embedded, ownPid());

    EXPECT_EQ(coachClient().elementAtPosition(kOtherApp, QPointF(550, 250)), std::nullopt);
    const AccessibilityClient windows(sim, 0.0f, true);
    EXPECT_EQ(windows.elementAtPosition(kOtherApp, QPointF(550, 250)), embedded);
    EXPECT_EQ(windows.elementAtPosition(ownPid(), QPointF(10, 10)), ownButton);
}

TEST_F(OwnProcessTest, AnsweredInPlaceAReadFromAnotherThreadRunsOnTheMainThread)
{
    sim->setOwnProcessAnswering(OwnProcessAnswering::onMainThread);
    const AccessibilityClient client(sim, 0.5f, true);
    QThread* const mainThread = QThread::currentThread();

    EXPECT_EQ(client.attributeValue(axAttribute::title, ownButton), AccessibilityValue(QStringLiteral("Own")));
    EXPECT_EQ(lastRequestThread(), mainThread);

    std::optional<AccessibilityValue> title;
    AccessibilityError set = AccessibilityError::failure;
    runOnBackgroundThread([&] {
        title = client.attributeValue(axAttribute::title, ownButton);
        set = client.setAttribute(axAttribute::title, ownButton, QStringLiteral("Renamed"));
    });
    EXPECT_EQ(title, AccessibilityValue(QStringLiteral("Own")));
    EXPECT_EQ(set, AccessibilityError::success);
    for (const auto& request : sim->requests())
        EXPECT_EQ(request.thread, mainThread);
    // The timeout was set on the calling thread, before the request travelled.
    EXPECT_FLOAT_EQ(sim->requests().last().messagingTimeout, 0.5f);

    // Other applications are asked on the calling thread.
    runOnBackgroundThread([&] { EXPECT_TRUE(client.attributeValue(axAttribute::title, button)); });
    EXPECT_NE(lastRequestThread(), mainThread);
    EXPECT_NE(lastRequestThread(), nullptr);
}

TEST_F(OwnProcessTest, AnsweredOverABusTheMainThreadNeverAsksItself)
{
    sim->setOwnProcessAnswering(OwnProcessAnswering::overBusFromMainThread);
    const AccessibilityClient client(sim, 0.0f, true);

    EXPECT_EQ(client.attributeValue(axAttribute::title, ownButton), std::nullopt);
    EXPECT_EQ(client.elementAtPosition(ownPid(), QPointF(10, 10)), std::nullopt);
    EXPECT_EQ(client.setAttribute(axAttribute::title, ownButton, QStringLiteral("x")), AccessibilityError::cannotComplete);
    EXPECT_EQ(sim->requestCount(), 0);
    EXPECT_FALSE(client.isUnresponsive(ownPid()));

    std::optional<AccessibilityValue> title;
    std::optional<AccessibilityElement> hit;
    QThread* worker = nullptr;
    runOnBackgroundThread([&] {
        worker = QThread::currentThread();
        title = client.attributeValue(axAttribute::title, ownButton);
        hit = client.elementAtPosition(ownPid(), QPointF(10, 10));
    });
    EXPECT_EQ(title, AccessibilityValue(QStringLiteral("Own")));
    EXPECT_EQ(hit, ownButton);
    ASSERT_EQ(sim->requestCount(), 2);
    for (const auto& request : sim->requests())
        EXPECT_EQ(request.thread, worker);
}

TEST(AccessibilityClientOwners, TheTwoOwnersClientsAndTheirQueues)
{
    auto sim = std::make_shared<SimulatedAccessibility>();
    const AccessibilityClient coach = AccessibilityClient::forShortcutCoach(sim, QStringLiteral("app.vellumet"));
    EXPECT_FLOAT_EQ(coach.messagingTimeout(), 0.25f);
    EXPECT_FLOAT_EQ(coach.patientTimeout(), 2.0f);
    EXPECT_FALSE(coach.messagesOwnProcess());
    EXPECT_EQ(coach.ownProcess(), ownPid());
    ASSERT_TRUE(coach.queue());
    // The queue only travels with the client; it runs what its owner gives it.
    EXPECT_TRUE(coach.queue()->sync([&] { return coach.queue()->isWorkerThread(); }));

    const AccessibilityClient windows = AccessibilityClient::forWindowManager(sim, QStringLiteral("app.vellumet"));
    EXPECT_FLOAT_EQ(windows.messagingTimeout(), 0.0f);
    EXPECT_FLOAT_EQ(windows.patientTimeout(), 0.0f);
    EXPECT_TRUE(windows.messagesOwnProcess());
    EXPECT_NE(windows.queue(), coach.queue());
}

} // namespace
