#pragma once

// Sync's own bookkeeping in the application's user defaults, under keys beginning "sync.".
#include "core/sync/sync_state.h"

#include <QString>

#include <optional>
#include <set>

namespace vl::platform {
class UserDefaults;
}

namespace vl::sync {

class SyncStore {
public:
    // Why sync turned itself off; stored as its raw value.
    enum class Stop { deletedElsewhere, purged, otherAccount };
    static QString toString(Stop stop);
    static std::optional<Stop> stopFromString(const QString& text);

    static inline const QString kState = QStringLiteral("sync.state");
    static inline const QString kDeviceID = QStringLiteral("sync.deviceID");
    static inline const QString kAccount = QStringLiteral("sync.account");
    static inline const QString kIsOn = QStringLiteral("sync.isOn");
    static inline const QString kStopped = QStringLiteral("sync.stopped");
    static inline const QString kCollectionsOff = QStringLiteral("sync.collectionsOff");
    static inline const QString kRestartsPull = QStringLiteral("sync.restartsPull");

    explicit SyncStore(platform::UserDefaults& defaults) : m_defaults(defaults) {}

    platform::UserDefaults& defaults() const { return m_defaults; }

    // The empty state when nothing is stored or it does not decode.
    SyncState state() const;
    // A state without a JSON form is not stored and the stored one stays: erasing it would make
    // the next pass treat every cloud value as new and overwrite unsynced local edits.
    // Answers whether it was stored.
    bool setState(const SyncState& state);

    // This computer's device id, made (lower case) and stored at the first read.
    QString deviceID();
    void setCollectionsOff(const std::set<QString>& names);
    std::set<QString> collectionsOff() const;
    void setStopped(std::optional<Stop> stop);
    std::optional<Stop> stopped() const;

private:
    platform::UserDefaults& m_defaults;
    // The last state read or written with its stored bytes: an unchanged state is neither decoded
    // nor written again.
    struct Cached {
        QByteArray bytes;
        SyncState state;
    };
    mutable std::optional<Cached> m_cache;
};

// The two kinds of line sync writes to the category "sync".
class SyncLog {
public:
    // "sync stage=<stage> count=<count>" at the info level.
    void note(const QString& stage, qint64 count) const;
    // "sync failed stage=<stage> category=<category>" at the error level.
    void failed(const QString& stage, const class SyncFailure& failure) const;
};

} // namespace vl::sync
