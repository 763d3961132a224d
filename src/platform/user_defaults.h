#pragma once

// The user defaults: one store of typed values per domain, kept as type-tagged JSON (see
// defaults_value.h) in one file per domain, "<config folder>/<domain>.json"; the simulated system
// domains ("com.apple.dock", ...) stand in for another system's preferences that nothing here reads,
// so they are held in memory for the session and never written (a file an earlier build left is
// taken in once and removed). The config folder is $VL_CONFIG_HOME when set, else "Vellumet" under
// the XDG config folder.
//
// Writing: every set() or remove() that changes the stored value rewrites the whole file before it
// returns, through a hidden temporary file in the same folder that is flushed to disk and renamed
// over the old one; a crash leaves either the old or the new file, never a mix. Settings change
// rarely, so the simplicity of a synchronous write wins over coalescing. A failed write is logged;
// the value stays in memory and the next change (or synchronize()) writes again.
//
// Reading rules of the typed getters. A text never reads as a number and a number never reads as
// a text; each getter says what it accepts, everything else reads as its empty result:
// | getter        | boolean      | integer    | real                 | string                      |
// | boolValue     | itself       | != 0       | != 0 (NaN: false)    | "yes"/"true"/"1" (any case) |
// | strictBool    | itself       | != 0       | != 0 (NaN: false)    | none                        |
// | integerValue  | 0 or 1       | itself     | truncated if in range| 0                           |
// | doubleValue   | 0 or 1       | itself     | itself               | 0                           |
// | string        | none         | none       | none                 | itself                      |
// data, date, array and dictionary return only a value of exactly their kind; stringArray only an
// array whose elements are all strings.
//
// Registered defaults answer for keys that hold no stored value; they are never written to disk.
//
// A file that is not JSON, not of the expected shape or larger than 8 MiB is never overwritten: it
// is renamed aside to "<domain>.corrupt-<UTC time stamp>[-<n>].json" with its bytes intact, an
// error line goes to the "user-defaults" log, and the domain starts empty. A file that exists but
// cannot be read at all (an I/O error, or a folder, pipe, socket or device at the path, which is
// never waited on), and a file a later release wrote (a higher "version"; its values are read when
// their form is known), are left alone: writes to the domain are refused, logged once, until
// reload() reads a file of this release. A settings file that is a symbolic link stays one: saves
// replace the file it leads to; a link that leads nowhere findable is not followed, and the
// refusal is logged. Temporary files of saves that died mid-way are removed when the file is read.
//
// Threads: every call may come from any thread (one mutex guards the values and the file). The
// object lives on the thread that made it; signals are emitted there, directly when the change was
// made on that thread, queued otherwise.
#include "platform/defaults_value.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <optional>

namespace vl::platform {

class UserDefaults : public QObject {
    Q_OBJECT

public:
    // The domain kept in `filePath`; `domainName` names it in log lines (by default the file's
    // base name). Reads the file at once (no other work is started). An empty `filePath` holds the
    // domain in memory only.
    explicit UserDefaults(const QString& filePath, const QString& domainName = {}, QObject* parent = nullptr);
    ~UserDefaults() override;

    // ---- shared domains ---------------------------------------------------------------------
    // The application's own domain, named by the bundle identifier ("app.vellumet").
    static UserDefaults& standard();
    // The shared store of another (simulated) domain, for example "com.apple.dock",
    // "com.apple.symbolichotkeys" or "com.apple.screencapture". The same name gives the same
    // object; the name of the application's domain gives standard(). A name must be a plain file
    // name ([A-Za-z0-9._-], not starting with a dot).
    static UserDefaults& domain(const QString& name);
    static QString standardDomainName();
    // $VL_CONFIG_HOME, or "<XDG config folder>/Vellumet"; setConfigFolderOverride replaces both.
    static QString configFolder();
    // The file of a shared domain; empty for a simulated system domain, which has none.
    static QString filePathForDomain(const QString& name);
    // Tests: redirect every shared domain to a folder (empty restores the default) and drop the
    // shared instances so that the next use re-opens them. References to dropped instances dangle.
    static void setConfigFolderOverride(const QString& folder);
    static void resetSharedInstances();

    QString domainName() const { return m_domainName; }
    QString filePath() const { return m_filePath; }

    // ---- values -----------------------------------------------------------------------------
    // The stored value, else the registered default, else none.
    std::optional<DefaultsValue> object(const QString& key) const;
    bool contains(const QString& key) const { return object(key).has_value(); }

    void set(const QString& key, const DefaultsValue& value);
    // None removes the key.
    void setOrRemove(const QString& key, const std::optional<DefaultsValue>& value);
    void remove(const QString& key);

    // Typed readings, by the table above.
    bool boolValue(const QString& key) const;
    std::optional<bool> strictBool(const QString& key) const;
    qint64 integerValue(const QString& key) const;
    double doubleValue(const QString& key) const;
    std::optional<QString> string(const QString& key) const;
    std::optional<QByteArray> data(const QString& key) const;
    std::optional<QDateTime> date(const QString& key) const;
    std::optional<DefaultsValue::Array> array(const QString& key) const;
    std::optional<QStringList> stringArray(const QString& key) const;
    std::optional<DefaultsValue::Dictionary> dictionary(const QString& key) const;

    // The keys that hold a stored value, sorted; registered defaults are not included.
    QStringList keys() const;
    // The stored values alone.
    DefaultsValue::Dictionary storedValues() const;
    // Registered defaults overlaid with the stored values: what object() answers for every key.
    DefaultsValue::Dictionary dictionaryRepresentation() const;

    // Adds (or replaces) registered defaults; they are kept in memory only.
    void registerDefaults(const DefaultsValue::Dictionary& values);

    // Reads the file again, replacing the values held (a change not yet written is lost).
    // False when the file was set aside or could not be read.
    bool reload();
    // Writes the values held when the last write failed. True when the file is up to date.
    bool synchronize();

Q_SIGNALS:
    // The value object(key) answers has really changed: set, removed, reloaded or registered.
    void valueChanged(const QString& key);
    // Every set() and remove() call, also when the value stays the same (a Boolean flag assigned
    // twice is assigned twice); lets a caller observe that a write was asked for.
    void keyAssigned(const QString& key);

private:
    enum class LoadResult { loaded, missing, setAside, unreadable };

    LoadResult loadLocked(DefaultsValue::Dictionary& values);
    bool writeLocked();
    void keepCopyOfDamagedFile(const QByteArray& bytes, const QStringList& dropped);
    // Set by a load that left values out: the file is written again without them at once, so the
    // copy is made once, not at every start.
    bool m_rewriteAfterLoad = false;
    void assign(const QString& key, const std::optional<DefaultsValue>& value);
    void announce(const QStringList& changedKeys, const std::optional<QString>& assignedKey);

    const QString m_filePath;
    const QString m_domainName;
    mutable std::mutex m_mutex;
    DefaultsValue::Dictionary m_values;
    DefaultsValue::Dictionary m_registered;
    bool m_dirty = false;
    bool m_writesBlocked = false;
    // A refused write was logged since the domain became read-only.
    bool m_refusalLogged = false;
    // The error number of the last failed write, logged once until a write succeeds.
    int m_lastWriteError = 0;
};

} // namespace vl::platform
