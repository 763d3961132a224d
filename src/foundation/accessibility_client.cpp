#include "foundation/accessibility_client.h"

#include "platform/accessibility/accessibility_names.h"
#include "support/precondition.h"
#include "support/serial_queue.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QSet>
#include <QThread>

#include <mutex>

namespace vl::foundation {

using platform::AccessibilityElement;
using platform::AccessibilityError;
using platform::AccessibilityValue;
using platform::OwnProcessAnswering;

class AccessibilityClient::UnresponsiveApplications {
public:
    bool contains(qint32 pid) const
    {
        std::lock_guard lock(m_mutex);
        return m_processes.contains(pid);
    }
    void insert(qint32 pid)
    {
        std::lock_guard lock(m_mutex);
        m_processes.insert(pid);
        m_slow.remove(pid);
    }
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_processes.clear();
        m_slow.clear();
    }
    void remove(qint32 pid)
    {
        std::lock_guard lock(m_mutex);
        m_processes.remove(pid);
        m_slow.remove(pid);
    }
    // The applications that answered only the patient second look.
    bool isSlow(qint32 pid) const
    {
        std::lock_guard lock(m_mutex);
        return m_slow.contains(pid);
    }
    void insertSlow(qint32 pid)
    {
        std::lock_guard lock(m_mutex);
        m_slow.insert(pid);
    }

private:
    mutable std::mutex m_mutex;
    QSet<qint32> m_processes;
    QSet<qint32> m_slow;
};

namespace {

bool onMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace

AccessibilityClient::AccessibilityClient(std::shared_ptr<platform::AccessibilityInterface> accessibility,
                                         float messagingTimeout, bool messagesOwnProcess,
                                         std::shared_ptr<support::SerialQueue> queue, std::optional<qint32> ownProcess,
                                         float patientTimeout)
    : m_accessibility(std::move(accessibility))
    , m_queue(std::move(queue))
    , m_messagingTimeout(messagingTimeout < 0 ? 0 : messagingTimeout)
    , m_patientTimeout(m_messagingTimeout > 0 && patientTimeout > m_messagingTimeout ? patientTimeout : 0)
    , m_messagesOwnProcess(messagesOwnProcess)
    , m_ownProcess(ownProcess.value_or(qint32(QCoreApplication::applicationPid())))
    , m_unresponsive(std::make_shared<UnresponsiveApplications>())
{
    VL_PRECONDITION(m_accessibility != nullptr, "an accessibility client needs an accessibility interface");
}

AccessibilityClient AccessibilityClient::forShortcutCoach(std::shared_ptr<platform::AccessibilityInterface> accessibility,
                                                          const QString& bundleIdentifier)
{
    return AccessibilityClient(std::move(accessibility), 0.25f, false,
                               std::make_shared<support::SerialQueue>(bundleIdentifier + ".shortcut-coach.detection"),
                               std::nullopt, coachPatientTimeout);
}

AccessibilityClient AccessibilityClient::forWindowManager(std::shared_ptr<platform::AccessibilityInterface> accessibility,
                                                          const QString& bundleIdentifier)
{
    return AccessibilityClient(std::move(accessibility), 0.0f, true,
                               std::make_shared<support::SerialQueue>(bundleIdentifier + ".window-manager"));
}

// ---- shared steps -----------------------------------------------------------------------------

std::optional<qint32> AccessibilityClient::askableProcess(const AccessibilityElement& element,
                                                          bool consultUnresponsive) const
{
    const std::optional<qint32> pid = m_accessibility->processId(element);
    if (!pid)
        return std::nullopt;
    if (*pid == m_ownProcess && !m_messagesOwnProcess)
        return std::nullopt;
    if (consultUnresponsive && m_unresponsive->contains(*pid))
        return std::nullopt;
    m_accessibility->setMessagingTimeout(element, timeoutFor(*pid));
    return pid;
}

float AccessibilityClient::timeoutFor(qint32 pid) const
{
    return m_patientTimeout > 0 && m_unresponsive->isSlow(pid) ? m_patientTimeout : m_messagingTimeout;
}

template <class F>
auto AccessibilityClient::onAnsweringThread(qint32 pid, F&& request) const -> std::optional<decltype(request())>
{
    using R = decltype(request());
    if (pid != m_ownProcess)
        return request();
    switch (m_accessibility->ownProcessAnswering()) {
    case OwnProcessAnswering::onMainThread: {
        if (onMainThread() || !QCoreApplication::instance())
            return request();
        // Only the request itself travels to the main thread; the timeout was set here.
        std::optional<R> result;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [&result, &request] { result = request(); }, Qt::BlockingQueuedConnection);
        return result;
    }
    case OwnProcessAnswering::overBusFromMainThread:
        // The main thread answers the bus; asking from it would wait for itself until the
        // timeout passes and freeze the interface meanwhile.
        if (onMainThread())
            return std::nullopt;
        return request();
    }
    return std::nullopt;
}

void AccessibilityClient::noteOutcome(qint32 pid, AccessibilityError error) const
{
    if (error == AccessibilityError::cannotComplete)
        m_unresponsive->insert(pid);
}

template <class F, class E>
auto AccessibilityClient::read(qint32 pid, const AccessibilityElement& element, F&& request, E&& errorOf) const
    -> std::optional<decltype(request())>
{
    const bool patient = m_patientTimeout > 0 && m_unresponsive->isSlow(pid);
    m_accessibility->setMessagingTimeout(element, patient ? m_patientTimeout : m_messagingTimeout);
    auto result = onAnsweringThread(pid, request);
    if (result && errorOf(*result) == AccessibilityError::cannotComplete && m_patientTimeout > 0 && !patient) {
        // Late is not never: once more with time to answer. The element keeps the patient
        // timeout, as every later read of the application gets it.
        m_accessibility->setMessagingTimeout(element, m_patientTimeout);
        result = onAnsweringThread(pid, request);
        if (result && errorOf(*result) != AccessibilityError::cannotComplete)
            m_unresponsive->insertSlow(pid);
    }
    if (result)
        noteOutcome(pid, errorOf(*result));
    return result;
}

// ---- reading ----------------------------------------------------------------------------------

std::optional<AccessibilityValue> AccessibilityClient::attributeValue(const QString& attribute,
                                                                      const AccessibilityElement& element) const
{
    const std::optional<qint32> pid = askableProcess(element, true);
    if (!pid)
        return std::nullopt;
    const auto result = read(
        *pid, element, [&] { return m_accessibility->copyAttributeValue(element, attribute); },
        [](const auto& answer) { return answer.error; });
    if (!result)
        return std::nullopt;
    return result->ok() ? result->value : std::nullopt;
}

std::optional<QPointF> AccessibilityClient::pointValue(const QString& attribute, const AccessibilityElement& element) const
{
    const auto value = attributeValue(attribute, element);
    return value ? value->point() : std::nullopt;
}

std::optional<QSizeF> AccessibilityClient::sizeValue(const QString& attribute, const AccessibilityElement& element) const
{
    const auto value = attributeValue(attribute, element);
    return value ? value->size() : std::nullopt;
}

QStringList AccessibilityClient::actionNames(const AccessibilityElement& element) const
{
    const std::optional<qint32> pid = askableProcess(element, true);
    if (!pid)
        return {};
    const auto result = read(
        *pid, element, [&] { return m_accessibility->copyActionNames(element); },
        [](const auto& answer) { return answer.error; });
    if (!result)
        return {};
    return result->ok() ? result->value.value_or(QStringList{}) : QStringList{};
}

std::optional<AccessibilityElement> AccessibilityClient::elementAtPosition(qint32 pid, QPointF point) const
{
    if (pid == m_ownProcess && !m_messagesOwnProcess)
        return std::nullopt;
    if (m_unresponsive->contains(pid))
        return std::nullopt;
    const AccessibilityElement application = m_accessibility->applicationElement(pid);
    const auto result = read(
        pid, application, [&] { return m_accessibility->copyElementAtPosition(application, point); },
        [](const auto& answer) { return answer.error; });
    if (!result)
        return std::nullopt;
    if (!result->ok() || !result->value || result->value->isNull())
        return std::nullopt;
    // An element found through another application may still belong to this program (an
    // embedded view); it is handed out only when this client may message the program.
    const std::optional<qint32> owner = m_accessibility->processId(*result->value);
    if (owner && *owner == m_ownProcess && !m_messagesOwnProcess)
        return std::nullopt;
    return result->value;
}

std::optional<std::vector<platform::AccessibilityInterface::ShowingMenuItem>>
AccessibilityClient::showingMenuItems(qint32 pid, QPointF openedAt) const
{
    if (pid == m_ownProcess && !m_messagesOwnProcess)
        return std::vector<platform::AccessibilityInterface::ShowingMenuItem>{};
    if (m_unresponsive->contains(pid))
        return std::nullopt;
    const AccessibilityElement application = m_accessibility->applicationElement(pid);
    const auto result = read(
        pid, application, [&] { return m_accessibility->copyShowingMenuItems(application, openedAt); },
        [](const auto& answer) { return answer.error; });
    if (!result)
        return std::nullopt;
    if (!result->ok() || !result->value)
        return std::nullopt;
    return *result->value;
}

core::AXShortcutEvidence AccessibilityClient::menuItemShortcut(const AccessibilityElement& element) const
{
    using namespace platform;
    core::AXShortcutEvidence evidence;
    if (auto value = attributeValue(axAttribute::menuItemCmdChar, element))
        evidence.commandCharacter = value->string();
    const auto integerOf = [&](const QString& attribute) -> std::optional<qint64> {
        const auto value = attributeValue(attribute, element);
        return value ? value->integer() : std::nullopt;
    };
    evidence.modifiers = integerOf(axAttribute::menuItemCmdModifiers);
    evidence.commandGlyph = integerOf(axAttribute::menuItemCmdGlyph);
    evidence.virtualKey = integerOf(axAttribute::menuItemCmdVirtualKey);
    return evidence;
}

// ---- changing ---------------------------------------------------------------------------------

AccessibilityError AccessibilityClient::setAttribute(const QString& attribute, const AccessibilityElement& element,
                                                     const AccessibilityValue& value) const
{
    // A change is sent even to an application that once timed out: the user asked for it.
    const std::optional<qint32> pid = askableProcess(element, false);
    if (!pid)
        return AccessibilityError::cannotComplete;
    const auto result =
        onAnsweringThread(*pid, [&] { return m_accessibility->setAttributeValue(element, attribute, value); });
    if (!result)
        return AccessibilityError::cannotComplete;
    noteOutcome(*pid, *result);
    return *result;
}

AccessibilityError AccessibilityClient::performAction(const QString& action, const AccessibilityElement& element) const
{
    const std::optional<qint32> pid = askableProcess(element, false);
    if (!pid)
        return AccessibilityError::cannotComplete;
    const auto result = onAnsweringThread(*pid, [&] { return m_accessibility->performAction(element, action); });
    if (!result)
        return AccessibilityError::cannotComplete;
    noteOutcome(*pid, *result);
    return *result;
}

// ---- look-ups ---------------------------------------------------------------------------------

std::optional<qint32> AccessibilityClient::processId(const AccessibilityElement& element) const
{
    return m_accessibility->processId(element);
}

AccessibilityElement AccessibilityClient::applicationElement(qint32 pid) const
{
    return m_accessibility->applicationElement(pid);
}

bool AccessibilityClient::isUnresponsive(qint32 pid) const
{
    return m_unresponsive->contains(pid);
}

bool AccessibilityClient::isSlow(qint32 pid) const
{
    return m_unresponsive->isSlow(pid);
}

void AccessibilityClient::forget(qint32 pid) const
{
    m_unresponsive->remove(pid);
}

void AccessibilityClient::forgetAll() const
{
    m_unresponsive->clear();
}

} // namespace vl::foundation
