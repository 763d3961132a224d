#include "sync/sync_store.h"

#include "core/sync/sync_failure.h"
#include "platform/user_defaults.h"
#include "support/log.h"

#include <QUuid>

namespace vl::sync {

QString SyncStore::toString(Stop stop)
{
    switch (stop) {
    case Stop::deletedElsewhere:
        return QStringLiteral("deleted");
    case Stop::purged:
        return QStringLiteral("purged");
    case Stop::otherAccount:
        return QStringLiteral("account");
    }
    return {};
}

std::optional<SyncStore::Stop> SyncStore::stopFromString(const QString& text)
{
    for (Stop stop : {Stop::deletedElsewhere, Stop::purged, Stop::otherAccount})
        if (toString(stop) == text)
            return stop;
    return std::nullopt;
}

SyncState SyncStore::state() const
{
    const auto data = m_defaults.data(kState);
    if (!data)
        return {};
    if (m_cache && m_cache->bytes == *data)
        return m_cache->state;
    try {
        SyncState state = support::decodeJson<SyncState>(*data);
        m_cache = Cached{*data, state};
        return state;
    } catch (const support::DecodingError&) {
        return {};
    }
}

bool SyncStore::setState(const SyncState& state)
{
    // A pass saves its state several times, mostly unchanged: comparing is far cheaper than
    // encoding every ledger entry again.
    if (m_cache && m_cache->state == state && m_defaults.data(kState) == m_cache->bytes)
        return true;
    QByteArray bytes;
    try {
        bytes = support::toJsonBytes(state.toJson());
    } catch (const support::EncodingError&) {
        return false;
    }
    if (m_cache && m_cache->bytes == bytes && m_defaults.data(kState) == bytes)
        return true;
    m_defaults.set(kState, platform::DefaultsValue(bytes));
    m_cache = Cached{bytes, state};
    return true;
}

QString SyncStore::deviceID()
{
    if (auto stored = m_defaults.string(kDeviceID); stored && !QUuid::fromString(*stored).isNull())
        return *stored;
    const QString made = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    m_defaults.set(kDeviceID, platform::DefaultsValue(made));
    return made;
}

void SyncStore::setCollectionsOff(const std::set<QString>& names)
{
    QStringList sorted;
    for (const QString& name : names)
        sorted.append(name);
    m_defaults.set(kCollectionsOff, platform::DefaultsValue(sorted));
}

std::set<QString> SyncStore::collectionsOff() const
{
    std::set<QString> names;
    for (const QString& name : m_defaults.stringArray(kCollectionsOff).value_or(QStringList()))
        names.insert(name);
    return names;
}

void SyncStore::setStopped(std::optional<Stop> stop)
{
    if (stop)
        m_defaults.set(kStopped, platform::DefaultsValue(toString(*stop)));
    else
        m_defaults.remove(kStopped);
}

std::optional<SyncStore::Stop> SyncStore::stopped() const
{
    auto text = m_defaults.string(kStopped);
    return text ? stopFromString(*text) : std::nullopt;
}

namespace {
const support::Log& syncLog()
{
    static const support::Log log(QStringLiteral("sync"));
    return log;
}
} // namespace

void SyncLog::note(const QString& stage, qint64 count) const
{
    syncLog().info(QStringLiteral("sync stage=%1 count=%2").arg(stage).arg(count));
}

void SyncLog::failed(const QString& stage, const SyncFailure& failure) const
{
    syncLog().error(QStringLiteral("sync failed stage=%1 category=%2").arg(stage, failure.category()));
}

} // namespace vl::sync
