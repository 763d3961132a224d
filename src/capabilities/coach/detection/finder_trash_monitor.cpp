#include "capabilities/coach/detection/finder_trash_monitor.h"

#include "platform/accessibility/accessibility_names.h"

#include <QLineF>
#include <QUrl>

#include <algorithm>
#include <array>

namespace vl::coach {

namespace axAttribute = platform::axAttribute;
namespace axRole = platform::axRole;
using platform::AccessibilityElement;
using shortcuts::PointerSample;

namespace {

constexpr std::array<std::pair<FinderTrashItemEligibility, const char*>, 8> eligibilityNames{{
    {FinderTrashItemEligibility::supportedRegularItem, "supportedRegularItem"},
    {FinderTrashItemEligibility::multipleSelection, "multipleSelection"},
    {FinderTrashItemEligibility::volume, "volume"},
    {FinderTrashItemEligibility::alias, "alias"},
    {FinderTrashItemEligibility::lockedOrImmutable, "lockedOrImmutable"},
    {FinderTrashItemEligibility::externalOrNetwork, "externalOrNetwork"},
    {FinderTrashItemEligibility::readOnly, "readOnly"},
    {FinderTrashItemEligibility::unknown, "unknown"},
}};

const QString selectedChildrenAttribute = QStringLiteral("AXSelectedChildren");

} // namespace

QString finderTrashItemEligibilityName(FinderTrashItemEligibility eligibility)
{
    for (const auto& [value, name] : eligibilityNames) {
        if (value == eligibility)
            return QString::fromLatin1(name);
    }
    return QStringLiteral("unknown");
}

std::optional<FinderTrashItemEligibility> finderTrashItemEligibilityFromName(const QString& name)
{
    for (const auto& [value, text] : eligibilityNames) {
        if (name == QLatin1String(text))
            return value;
    }
    return std::nullopt;
}

FinderTrashItemEligibility finderTrashItemEligibility(const platform::FileFacts& facts, bool isFileLocation)
{
    using E = FinderTrashItemEligibility;
    if (!facts.isVolume || !isFileLocation)
        return E::unknown;
    if (*facts.isVolume)
        return E::volume;
    if (!facts.isAliasFile)
        return facts.isSymbolicLink.value_or(false) ? E::alias : E::unknown;
    if (*facts.isAliasFile)
        return E::alias;
    if (!facts.isSymbolicLink)
        return E::unknown;
    if (*facts.isSymbolicLink)
        return E::alias;
    if (!facts.isUserImmutable)
        return facts.isSystemImmutable.value_or(false) ? E::lockedOrImmutable : E::unknown;
    if (*facts.isUserImmutable)
        return E::lockedOrImmutable;
    if (!facts.isSystemImmutable)
        return E::unknown;
    if (*facts.isSystemImmutable)
        return E::lockedOrImmutable;
    const bool internalVolume = facts.volumeIsLocal.value_or(false) && facts.volumeIsInternal.value_or(false)
                                && !facts.volumeIsRemovable.value_or(true) && !facts.volumeIsEjectable.value_or(true);
    if (!internalVolume)
        return E::externalOrNetwork;
    if (!(facts.isWritable.value_or(false) && !facts.volumeIsReadOnly.value_or(true)))
        return E::readOnly;
    if (facts.isRegularFile.value_or(false) || facts.isDirectory.value_or(false))
        return E::supportedRegularItem;
    return E::unknown;
}

std::shared_ptr<FinderTrashMonitor> FinderTrashMonitor::create(foundation::AccessibilityClient accessibility,
                                                               std::shared_ptr<platform::FileManagerItems> fileManager,
                                                               Execution execution)
{
    return std::shared_ptr<FinderTrashMonitor>(
        new FinderTrashMonitor(std::move(accessibility), std::move(fileManager), std::move(execution)));
}

FinderTrashMonitor::FinderTrashMonitor(foundation::AccessibilityClient accessibility,
                                       std::shared_ptr<platform::FileManagerItems> fileManager, Execution execution)
    : m_accessibility(std::move(accessibility))
    , m_fileManager(std::move(fileManager))
    , m_execution(std::move(execution))
{
}

void FinderTrashMonitor::handle(const PointerSample& sample, const std::optional<AccessibilityElement>& element)
{
    switch (sample.phase) {
    case PointerSample::Phase::down:
        begin(sample, element);
        break;
    case PointerSample::Phase::up:
        finish(sample, element);
        break;
    case PointerSample::Phase::dragged:
        m_gesture.noteDrag(sample.location, sample.carriesModifiers());
        break;
    case PointerSample::Phase::cancelled:
        m_gesture.reset();
        break;
    }
}

std::optional<AccessibilityElement> FinderTrashMonitor::parentOf(const AccessibilityElement& element) const
{
    const auto value = m_accessibility.attributeValue(axAttribute::parent, element);
    return value ? value->element() : std::nullopt;
}

void FinderTrashMonitor::begin(const PointerSample& sample, const std::optional<AccessibilityElement>& element)
{
    m_gesture.reset();
    if (sample.carriesModifiers() || !element || !m_fileManager)
        return;
    const auto pid = m_accessibility.processId(*element);
    if (!pid || !m_fileManager->isFileManager(*pid))
        return;
    const auto role = m_accessibility.attributeValue(axAttribute::role, *element);
    const auto roleText = role ? role->string() : std::nullopt;
    if (!roleText || (*roleText != axRole::image && *roleText != axRole::row && *roleText != axRole::cell))
        return;
    const auto parent = parentOf(*element);
    if (eligibility(*element) != FinderTrashItemEligibility::supportedRegularItem)
        return;
    auto session = std::make_shared<Session>();
    session->source = *element;
    session->parent = parent;
    session->pointerDown = sample.location;
    m_gesture.begin(std::move(session));
}

FinderTrashItemEligibility FinderTrashMonitor::eligibility(const AccessibilityElement& item) const
{
    using E = FinderTrashItemEligibility;
    // Selection: a single selected item, the one pressed.
    const auto selected = m_accessibility.attributeValue(axAttribute::selected, item);
    if (selected && selected->boolean() == false)
        return E::unknown;
    std::optional<platform::AccessibilityElementList> selection;
    std::optional<AccessibilityElement> holder = parentOf(item);
    for (int looked = 0; holder && looked < maximumSelectionSearch; ++looked) {
        const auto value = m_accessibility.attributeValue(selectedChildrenAttribute, *holder);
        if (value && (selection = value->elements()))
            break;
        holder = parentOf(*holder);
    }
    if (!selection)
        return E::unknown;
    if (selection->size() >= 2)
        return E::multipleSelection;
    if (selection->size() != 1 || selection->front() != item)
        return E::unknown;

    // Location and file facts.
    const auto path = m_fileManager ? m_fileManager->itemPath(item) : std::nullopt;
    if (!path || path->isEmpty())
        return E::unknown;
    const QUrl location = path->startsWith(QLatin1Char('/')) ? QUrl::fromLocalFile(*path) : QUrl(*path);
    if (!location.isLocalFile())
        return E::unknown;
    const auto facts = platform::readFileFacts(location.toLocalFile());
    if (!facts)
        return E::unknown;
    return finderTrashItemEligibility(*facts);
}

bool FinderTrashMonitor::isDockTrashItem(const AccessibilityElement& element) const
{
    const auto pid = m_accessibility.processId(element);
    if (!pid || !m_fileManager || !m_fileManager->showsTrash(*pid))
        return false;
    std::optional<AccessibilityElement> current = element;
    for (int step = 0; current && step <= maximumTrashAncestors; ++step) {
        if (m_fileManager->isTrashTarget(*current))
            return true;
        current = parentOf(*current);
    }
    return false;
}

void FinderTrashMonitor::finish(const PointerSample& sample, const std::optional<AccessibilityElement>& element)
{
    const auto session = m_gesture.session();
    if (!session)
        return;
    FinderTrashDragOutcome outcome;
    outcome.eligibility = session->itemEligibility;
    outcome.overTrash = element && isDockTrashItem(*element);
    outcome.modifiersPresent = session->modifiersPresent || sample.carriesModifiers();
    outcome.travelled = session->maximumTravel >= minimumTravel;
    std::weak_ptr<FinderTrashMonitor> weakMonitor = weak_from_this();
    std::weak_ptr<Session> weakSession = session;
    m_execution.runOnQueueAfter(endDelay, [weakMonitor, weakSession, outcome] {
        const auto monitor = weakMonitor.lock();
        const auto current = weakSession.lock();
        if (monitor && current)
            monitor->finishSession(current, outcome);
    });
}

FinderTrashSourcePresence FinderTrashMonitor::sourcePresence(const Session& session) const
{
    if (!session.parent)
        return FinderTrashSourcePresence::unknown;
    const auto value = m_accessibility.attributeValue(axAttribute::children, *session.parent);
    const auto children = value ? value->elements() : std::nullopt;
    if (!children)
        return FinderTrashSourcePresence::unknown;
    return std::find(children->begin(), children->end(), session.source) != children->end() ? FinderTrashSourcePresence::present : FinderTrashSourcePresence::gone;
}

void FinderTrashMonitor::finishSession(const std::shared_ptr<Session>& session, FinderTrashDragOutcome outcome)
{
    if (!m_gesture.holds(session.get()))
        return;
    outcome.sourcePresence = sourcePresence(*session);
    m_gesture.reset();
    if (m_onSessionEnded)
        m_onSessionEnded(outcome);
    if (const auto event = m_detector.event(outcome); event && m_onEvent) {
        m_execution.runOnMainThread([handler = m_onEvent, event = *event] { handler(event); });
    }
}

} // namespace vl::coach
