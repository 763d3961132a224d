#include "platform/user_defaults.h"

#include "platform/bundle_info.h"
#include "support/coding.h"
#include "support/log.h"
#include "support/precondition.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QStandardPaths>
#include <QThread>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <climits>
#include <map>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vl::platform {

namespace {

constexpr int kFormatVersion = 1;
constexpr int kMaxSetAsideAttempts = 100;
// A temporary file of a save older than this was left by a process that died while saving.
constexpr qint64 kStaleTemporarySeconds = 60;
// Settings are a few kilobytes; a file far beyond that is not one this program wrote.
constexpr qint64 kMaximumFileSize = qint64(8) << 20;
const QString kVersionKey = QStringLiteral("version");
const QString kValuesKey = QStringLiteral("values");
const QString kFallbackDomain = QStringLiteral("app.vellumet");

const support::Log& userDefaultsLog()
{
    static const support::Log instance(QStringLiteral("user-defaults"));
    return instance;
}

// A plain file name: letters, digits, '_', '-' and '.', not starting with '.'.
bool isValidDomainName(const QString& name)
{
    if (name.isEmpty() || name.front() == u'.')
        return false;
    return std::all_of(name.cbegin(), name.cend(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'_'
            || u == u'-' || u == u'.';
    });
}

// The simulated system domains (the Dock, the symbolic hot keys, the screenshot settings) stand in
// for another system's preferences; nothing on this desktop reads them, so they live in memory for
// the session and never become files in the user's folder.
bool isSimulatedSystemDomain(const QString& name)
{
    return name.startsWith(QStringLiteral("com.apple."));
}

// Where earlier builds kept a simulated system domain: under the system's own name, then as
// "simulated-<what it holds>.json". Their values are taken in once and the files removed.
QStringList earlierSimulatedDomainFiles(const QString& folder, const QString& name)
{
    static const QHash<QString, QString> stems{
        {QStringLiteral("com.apple.dock"), QStringLiteral("simulated-dock")},
        {QStringLiteral("com.apple.symbolichotkeys"), QStringLiteral("simulated-system-shortcuts")},
        {QStringLiteral("com.apple.screencapture"), QStringLiteral("simulated-screenshots")},
    };
    static const QString systemPrefix = QStringLiteral("com.apple.");
    const QString stem = stems.value(name, QStringLiteral("simulated-") + name.mid(systemPrefix.size()));
    return {folder + u'/' + stem + QStringLiteral(".json"), folder + u'/' + name + QStringLiteral(".json")};
}

QByteArray encodedPath(const QString& path)
{
    return QFile::encodeName(path);
}

// Writes every byte or reports errno.
bool writeAll(int fd, const QByteArray& bytes)
{
    qsizetype offset = 0;
    while (offset < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.constData() + offset, size_t(bytes.size() - offset));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        offset += written;
    }
    return true;
}

// Creates the folder and any missing parents, private to the user. Reports errno.
bool makeFolder(const QString& folder)
{
    struct stat info {};
    if (::stat(encodedPath(folder).constData(), &info) == 0) {
        if (S_ISDIR(info.st_mode))
            return true;
        errno = ENOTDIR;
        return false;
    }
    if (errno != ENOENT)
        return false;
    const QString parent = QFileInfo(folder).path();
    if (parent != folder && !makeFolder(parent))
        return false;
    if (::mkdir(encodedPath(folder).constData(), 0700) != 0 && errno != EEXIST)
        return false;
    return true;
}

// Renames without ever replacing an existing entry. Returns 0 or the errno.
int renameExclusively(const QString& from, const QString& to)
{
    if (::renameat2(AT_FDCWD, encodedPath(from).constData(), AT_FDCWD, encodedPath(to).constData(),
                    RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // File systems without RENAME_NOREPLACE: a hard link fails on an existing name.
    if (::link(encodedPath(from).constData(), encodedPath(to).constData()) != 0)
        return errno;
    ::unlink(encodedPath(from).constData());
    return 0;
}

std::optional<DefaultsValue> lookup(const DefaultsValue::Dictionary& stored,
                                    const DefaultsValue::Dictionary& registered, const QString& key)
{
    if (const auto it = stored.constFind(key); it != stored.constEnd())
        return *it;
    if (const auto it = registered.constFind(key); it != registered.constEnd())
        return *it;
    return std::nullopt;
}

// A Boolean, or a number read as one; none for every other kind.
std::optional<bool> strictBoolOf(const DefaultsValue& value)
{
    if (const auto flag = value.asBool())
        return *flag;
    if (const auto integer = value.asInteger())
        return *integer != 0;
    if (const auto real = value.asReal())
        return !std::isnan(*real) && *real != 0.0;
    return std::nullopt;
}

// The values of a settings document; throws when the document does not have the form of this
// release. One value that does not decode (a date far outside any calendar) is left out on its own
// and its key added to `dropped`: it must not cost every other setting.
DefaultsValue::Dictionary decodeValues(const support::Decoder& root, QStringList& dropped)
{
    const support::Decoder values = root.member(kValuesKey);
    DefaultsValue::Dictionary result;
    const QJsonObject object = values.object();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        try {
            result.insert(it.key(), DefaultsValue::decode(values.member(it.key())));
        } catch (const support::DecodingError&) {
            dropped.append(it.key());
        }
    }
    return result;
}

DefaultsValue::Dictionary decodeDocument(const QByteArray& bytes, QString& reason, QStringList& dropped)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        reason = QStringLiteral("not-json");
        return {};
    }
    try {
        const support::Decoder root(document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array()));
        const qint64 version = root.member(kVersionKey).int64();
        if (version > kFormatVersion) {
            // A later release's file: the caller keeps it as it is, and uses its values when they
            // still have the form this release knows.
            reason = QStringLiteral("newer-version");
            try {
                return decodeValues(root, dropped);
            } catch (const support::DecodingError&) {
                return {};
            }
        }
        if (version != kFormatVersion) {
            reason = QStringLiteral("unknown-version");
            return {};
        }
        return decodeValues(root, dropped);
    } catch (const support::DecodingError&) {
        reason = QStringLiteral("wrong-shape");
        return {};
    }
}


// The file a save replaces: the settings file itself, or, when it is a symbolic link (a dotfiles
// checkout), the file the link leads to, so that the link survives the save. A link whose target
// cannot be found leads nowhere: none.
std::optional<QString> writeTarget(const QString& path)
{
    QString current = path;
    for (int depth = 0; depth < 40; ++depth) {
        struct stat info {};
        if (::lstat(encodedPath(current).constData(), &info) != 0 || !S_ISLNK(info.st_mode))
            return current;
        QByteArray target(PATH_MAX, '\0');
        const ssize_t length = ::readlink(encodedPath(current).constData(), target.data(), size_t(target.size()));
        if (length <= 0 || length >= target.size())
            return std::nullopt;
        target.truncate(length);
        const QString decoded = QFile::decodeName(target);
        current = QDir::cleanPath(QDir::isAbsolutePath(decoded) ? decoded
                                                                : QFileInfo(current).path() + u'/' + decoded);
    }
    return std::nullopt; // a loop of links
}

// Removes the temporary files that saves of `fileName` killed mid-way left in `folder`:
// ".<file name>.<UUID>.tmp", old enough that no save of this moment can own them.
int removeStaleTemporaries(const QString& folder, const QString& fileName)
{
    const QString prefix = u'.' + fileName + u'.';
    const QString suffix = QStringLiteral(".tmp");
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    int removed = 0;
    for (const QString& name : names) {
        if (!name.startsWith(prefix) || !name.endsWith(suffix))
            continue;
        if (!support::isUuidText(QStringView(name).sliced(prefix.size()).chopped(suffix.size())))
            continue;
        const QString entry = folder + u'/' + name;
        struct stat info {};
        if (::lstat(encodedPath(entry).constData(), &info) != 0 || !S_ISREG(info.st_mode)
            || now - qint64(info.st_mtim.tv_sec) < kStaleTemporarySeconds)
            continue;
        if (::unlink(encodedPath(entry).constData()) == 0)
            ++removed;
    }
    return removed;
}

// ---- shared instances ---------------------------------------------------------------------------

struct SharedDomains {
    std::mutex mutex;
    QString folderOverride;
    std::map<QString, std::unique_ptr<UserDefaults>> instances;
};

SharedDomains& sharedDomains()
{
    static SharedDomains shared;
    return shared;
}

QString configFolderLocked(const SharedDomains& shared)
{
    if (!shared.folderOverride.isEmpty())
        return shared.folderOverride;
    const QString fromEnvironment = qEnvironmentVariable("VL_CONFIG_HOME");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Vellumet");
}

} // namespace

// ---- construction -------------------------------------------------------------------------------

UserDefaults::UserDefaults(const QString& filePath, const QString& domainName, QObject* parent)
    : QObject(parent)
    , m_filePath(filePath.isEmpty() ? QString() : QFileInfo(filePath).absoluteFilePath())
    , m_domainName(domainName.isEmpty() ? QFileInfo(filePath).completeBaseName() : domainName)
{
    std::lock_guard lock(m_mutex);
    if (m_filePath.isEmpty())
        return;
    const LoadResult result = loadLocked(m_values);
    m_writesBlocked = result == LoadResult::unreadable;
    if (std::exchange(m_rewriteAfterLoad, false))
        writeLocked();
}

UserDefaults::~UserDefaults() = default;

UserDefaults& UserDefaults::standard()
{
    return domain(standardDomainName());
}

UserDefaults& UserDefaults::domain(const QString& name)
{
    VL_PRECONDITION(isValidDomainName(name), "a user-defaults domain name must be a plain file name");
    auto& shared = sharedDomains();
    std::lock_guard lock(shared.mutex);
    auto& slot = shared.instances[name];
    if (!slot) {
        const QString folder = configFolderLocked(shared);
        if (isSimulatedSystemDomain(name)) {
            slot = std::make_unique<UserDefaults>(QString(), name);
            for (const QString& earlier : earlierSimulatedDomainFiles(folder, name)) {
                if (!QFileInfo::exists(earlier))
                    continue;
                const DefaultsValue::Dictionary kept = UserDefaults(earlier, name).dictionaryRepresentation();
                for (auto it = kept.constBegin(); it != kept.constEnd(); ++it)
                    slot->m_values.insert(it.key(), it.value());
                QFile::remove(earlier);
            }
        } else {
            slot = std::make_unique<UserDefaults>(folder + u'/' + name + QStringLiteral(".json"), name);
        }
        // Shared domains signal on the main thread, whichever thread asked first.
        if (auto* application = QCoreApplication::instance())
            slot->moveToThread(application->thread());
    }
    return *slot;
}

QString UserDefaults::standardDomainName()
{
    const QString identifier = BundleInfo::main().bundleIdentifier().value_or(kFallbackDomain);
    if (isValidDomainName(identifier))
        return identifier;
    // The identifier may come from the environment; a name that cannot be a file name must not
    // reach a path.
    userDefaultsLog().error(QStringLiteral("bundle identifier unusable as domain, using %1").arg(kFallbackDomain));
    return kFallbackDomain;
}

QString UserDefaults::configFolder()
{
    auto& shared = sharedDomains();
    std::lock_guard lock(shared.mutex);
    return configFolderLocked(shared);
}

QString UserDefaults::filePathForDomain(const QString& name)
{
    VL_PRECONDITION(isValidDomainName(name), "a user-defaults domain name must be a plain file name");
    if (isSimulatedSystemDomain(name))
        return {};
    return configFolder() + u'/' + name + QStringLiteral(".json");
}

void UserDefaults::setConfigFolderOverride(const QString& folder)
{
    auto& shared = sharedDomains();
    std::lock_guard lock(shared.mutex);
    shared.folderOverride = folder;
}

void UserDefaults::resetSharedInstances()
{
    std::map<QString, std::unique_ptr<UserDefaults>> dropped;
    {
        auto& shared = sharedDomains();
        std::lock_guard lock(shared.mutex);
        dropped.swap(shared.instances);
    }
}

// ---- reading ------------------------------------------------------------------------------------

std::optional<DefaultsValue> UserDefaults::object(const QString& key) const
{
    std::lock_guard lock(m_mutex);
    return lookup(m_values, m_registered, key);
}

bool UserDefaults::boolValue(const QString& key) const
{
    const auto value = object(key);
    if (!value)
        return false;
    if (const auto text = value->asString()) {
        const QString lowered = text->toLower();
        return lowered == u"yes" || lowered == u"true" || lowered == u"1";
    }
    return strictBoolOf(*value).value_or(false);
}

std::optional<bool> UserDefaults::strictBool(const QString& key) const
{
    const auto value = object(key);
    return value ? strictBoolOf(*value) : std::nullopt;
}

qint64 UserDefaults::integerValue(const QString& key) const
{
    const auto value = object(key);
    if (!value)
        return 0;
    if (const auto flag = value->asBool())
        return *flag ? 1 : 0;
    if (const auto integer = value->asInteger())
        return *integer;
    if (const auto real = value->asReal()) {
        const double truncated = std::trunc(*real);
        if (std::isfinite(truncated) && truncated >= -9223372036854775808.0 && truncated < 9223372036854775808.0)
            return qint64(truncated);
    }
    return 0;
}

double UserDefaults::doubleValue(const QString& key) const
{
    const auto value = object(key);
    if (!value)
        return 0;
    if (const auto flag = value->asBool())
        return *flag ? 1.0 : 0.0;
    if (const auto integer = value->asInteger())
        return double(*integer);
    return value->asReal().value_or(0.0);
}

std::optional<QString> UserDefaults::string(const QString& key) const
{
    const auto value = object(key);
    return value ? value->asString() : std::nullopt;
}

std::optional<QByteArray> UserDefaults::data(const QString& key) const
{
    const auto value = object(key);
    return value ? value->asData() : std::nullopt;
}

std::optional<QDateTime> UserDefaults::date(const QString& key) const
{
    const auto value = object(key);
    return value ? value->asDate() : std::nullopt;
}

std::optional<DefaultsValue::Array> UserDefaults::array(const QString& key) const
{
    const auto value = object(key);
    return value ? value->asArray() : std::nullopt;
}

std::optional<QStringList> UserDefaults::stringArray(const QString& key) const
{
    const auto elements = array(key);
    if (!elements)
        return std::nullopt;
    QStringList strings;
    strings.reserve(elements->size());
    for (const DefaultsValue& element : *elements) {
        const auto text = element.asString();
        if (!text)
            return std::nullopt;
        strings.append(*text);
    }
    return strings;
}

std::optional<DefaultsValue::Dictionary> UserDefaults::dictionary(const QString& key) const
{
    const auto value = object(key);
    return value ? value->asDictionary() : std::nullopt;
}

QStringList UserDefaults::keys() const
{
    std::lock_guard lock(m_mutex);
    return m_values.keys();
}

DefaultsValue::Dictionary UserDefaults::storedValues() const
{
    std::lock_guard lock(m_mutex);
    return m_values;
}

DefaultsValue::Dictionary UserDefaults::dictionaryRepresentation() const
{
    std::lock_guard lock(m_mutex);
    DefaultsValue::Dictionary merged = m_registered;
    for (auto it = m_values.constBegin(); it != m_values.constEnd(); ++it)
        merged.insert(it.key(), it.value());
    return merged;
}

// ---- writing ------------------------------------------------------------------------------------

void UserDefaults::set(const QString& key, const DefaultsValue& value)
{
    assign(key, value);
}

void UserDefaults::setOrRemove(const QString& key, const std::optional<DefaultsValue>& value)
{
    assign(key, value);
}

void UserDefaults::remove(const QString& key)
{
    assign(key, std::nullopt);
}

void UserDefaults::assign(const QString& key, const std::optional<DefaultsValue>& value)
{
    QStringList changed;
    {
        std::lock_guard lock(m_mutex);
        const auto before = lookup(m_values, m_registered, key);
        const auto storedBefore = m_values.constFind(key);
        const bool storedChanged = value ? (storedBefore == m_values.constEnd() || !(*storedBefore == *value))
                                         : storedBefore != m_values.constEnd();
        if (value)
            m_values.insert(key, *value);
        else
            m_values.remove(key);
        if (storedChanged || m_dirty) {
            m_dirty = true;
            writeLocked();
        }
        if (lookup(m_values, m_registered, key) != before)
            changed.append(key);
    }
    announce(changed, key);
}

void UserDefaults::registerDefaults(const DefaultsValue::Dictionary& values)
{
    QStringList changed;
    {
        std::lock_guard lock(m_mutex);
        for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
            const auto before = lookup(m_values, m_registered, it.key());
            m_registered.insert(it.key(), it.value());
            if (lookup(m_values, m_registered, it.key()) != before)
                changed.append(it.key());
        }
    }
    announce(changed, std::nullopt);
}

bool UserDefaults::reload()
{
    QStringList changed;
    LoadResult result;
    {
        std::lock_guard lock(m_mutex);
        const DefaultsValue::Dictionary before = m_values;
        DefaultsValue::Dictionary loaded;
        result = loadLocked(loaded);
        if (result == LoadResult::unreadable) {
            // Keep what is held; the file stays untouched and unwritten until it can be read.
            m_writesBlocked = true;
        } else {
            m_values = std::move(loaded);
            m_writesBlocked = false;
            m_refusalLogged = false;
            m_dirty = false;
            if (std::exchange(m_rewriteAfterLoad, false))
                writeLocked();
            QStringList candidates = before.keys() + m_values.keys();
            candidates.removeDuplicates();
            for (const QString& key : std::as_const(candidates)) {
                if (lookup(before, m_registered, key) != lookup(m_values, m_registered, key))
                    changed.append(key);
            }
            changed.sort();
        }
    }
    announce(changed, std::nullopt);
    return result == LoadResult::loaded || result == LoadResult::missing;
}

bool UserDefaults::synchronize()
{
    std::lock_guard lock(m_mutex);
    if (!m_dirty)
        return true;
    return writeLocked();
}

void UserDefaults::announce(const QStringList& changedKeys, const std::optional<QString>& assignedKey)
{
    if (changedKeys.isEmpty() && !assignedKey)
        return;
    auto emitAll = [this, changedKeys, assignedKey] {
        for (const QString& key : changedKeys)
            Q_EMIT valueChanged(key);
        if (assignedKey)
            Q_EMIT keyAssigned(*assignedKey);
    };
    if (QThread::currentThread() == thread())
        emitAll();
    else
        QMetaObject::invokeMethod(this, emitAll, Qt::QueuedConnection);
}

// ---- the file -----------------------------------------------------------------------------------

UserDefaults::LoadResult UserDefaults::loadLocked(DefaultsValue::Dictionary& values)
{
    if (m_filePath.isEmpty()) {
        // A domain held in memory has nothing to read again.
        values = m_values;
        return LoadResult::loaded;
    }
    values.clear();
    const QFileInfo info(m_filePath);
    if (const int removed = removeStaleTemporaries(info.path(), info.fileName()); removed > 0)
        userDefaultsLog().notice(QStringLiteral("user defaults stale temporary files removed domain=%1 count=%2")
                         .arg(m_domainName)
                         .arg(removed));

    struct stat entry {};
    if (::lstat(encodedPath(m_filePath).constData(), &entry) != 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            return LoadResult::missing;
        userDefaultsLog().error(QStringLiteral("user defaults kept read-only domain=%1 reason=unreadable code=%2")
                        .arg(m_domainName)
                        .arg(error));
        return LoadResult::unreadable;
    }
    // Non-blocking: a pipe or device at the path must not hold the launch in open() or read().
    const int fd = ::open(encodedPath(m_filePath).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        // A link that leads nowhere yet: the first save creates the file it names.
        if (error == ENOENT && S_ISLNK(entry.st_mode))
            return LoadResult::missing;
        userDefaultsLog().error(QStringLiteral("user defaults kept read-only domain=%1 reason=unreadable code=%2")
                        .arg(m_domainName)
                        .arg(error));
        return LoadResult::unreadable;
    }
    struct stat status {};
    QByteArray bytes;
    QString problem;
    bool tooLarge = false;
    if (::fstat(fd, &status) != 0) {
        problem = QStringLiteral("unreadable");
    } else if (!S_ISREG(status.st_mode)) {
        problem = QStringLiteral("not-a-file");
    } else if (qint64(status.st_size) > kMaximumFileSize) {
        tooLarge = true;
    } else {
        char buffer[64 * 1024];
        for (;;) {
            const ssize_t count = ::read(fd, buffer, sizeof buffer);
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0) {
                problem = QStringLiteral("unreadable");
                break;
            }
            if (count == 0)
                break;
            if (bytes.size() + count > kMaximumFileSize) {
                tooLarge = true; // it grew while it was read
                break;
            }
            bytes.append(buffer, qsizetype(count));
        }
    }
    ::close(fd);
    if (!problem.isEmpty()) {
        userDefaultsLog().error(QStringLiteral("user defaults kept read-only domain=%1 reason=%2").arg(m_domainName, problem));
        return LoadResult::unreadable;
    }

    QString reason;
    if (tooLarge) {
        reason = QStringLiteral("too-large");
    } else {
        QStringList dropped;
        values = decodeDocument(bytes, reason, dropped);
        if (reason.isEmpty()) {
            if (!dropped.isEmpty())
                keepCopyOfDamagedFile(bytes, dropped);
            return LoadResult::loaded;
        }
        if (reason == u"newer-version") {
            // A later release wrote it: it stays as it is, and this run never writes over it.
            userDefaultsLog().error(QStringLiteral("user defaults kept read-only domain=%1 reason=newer-version readable=%2")
                            .arg(m_domainName, values.isEmpty() ? QStringLiteral("0") : QStringLiteral("1")));
            return LoadResult::unreadable;
        }
        values.clear();
    }

    // Set the file aside under a name of its own; it is never overwritten in place.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString stem = info.path() + u'/' + info.completeBaseName() + QStringLiteral(".corrupt-") + stamp;
    int code = EEXIST;
    for (int attempt = 1; attempt <= kMaxSetAsideAttempts; ++attempt) {
        const QString target = stem + (attempt >= 2 ? u'-' + QString::number(attempt) : QString())
                               + QStringLiteral(".json");
        code = renameExclusively(m_filePath, target);
        if (code == 0) {
            userDefaultsLog().error(QStringLiteral("user defaults set aside domain=%1 reason=%2 file=%3")
                            .arg(m_domainName, reason, QFileInfo(target).fileName()));
            return LoadResult::setAside;
        }
        if (code != EEXIST)
            break;
    }
    userDefaultsLog().error(QStringLiteral("user defaults kept read-only domain=%1 reason=%2-not-moved code=%3")
                    .arg(m_domainName, reason)
                    .arg(code));
    return LoadResult::unreadable;
}

// The next save writes only the values that decoded: the file as it was stays beside it, under a
// name of its own, so that nothing the user had is gone for good.
void UserDefaults::keepCopyOfDamagedFile(const QByteArray& bytes, const QStringList& dropped)
{
    for (const QString& key : dropped)
        userDefaultsLog().error(QStringLiteral("user defaults value dropped domain=%1 key=%2").arg(m_domainName, key));
    const QFileInfo info(m_filePath);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString stem = info.path() + u'/' + info.completeBaseName() + QStringLiteral(".damaged-") + stamp;
    for (int attempt = 1; attempt <= kMaxSetAsideAttempts; ++attempt) {
        const QString target = stem + (attempt >= 2 ? u'-' + QString::number(attempt) : QString())
                               + QStringLiteral(".json");
        const int fd = ::open(encodedPath(target).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            break;
        }
        const bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
        ::close(fd);
        if (written) {
            userDefaultsLog().error(QStringLiteral("user defaults copy kept domain=%1 file=%2")
                                        .arg(m_domainName, QFileInfo(target).fileName()));
            m_rewriteAfterLoad = true;
            return;
        }
        ::unlink(encodedPath(target).constData());
        break;
    }
    userDefaultsLog().error(QStringLiteral("user defaults copy not kept domain=%1").arg(m_domainName));
}

bool UserDefaults::writeLocked()
{
    if (m_filePath.isEmpty())
        return true;
    if (m_writesBlocked) {
        // Said once: a domain kept read-only refuses every change of the run alike.
        if (!m_refusalLogged)
            userDefaultsLog().error(QStringLiteral("user defaults not written domain=%1 reason=read-only").arg(m_domainName));
        m_refusalLogged = true;
        return false;
    }
    // A symbolic link at the path is kept: the save replaces the file it leads to.
    const std::optional<QString> destination = writeTarget(m_filePath);
    if (!destination) {
        if (!m_refusalLogged)
            userDefaultsLog().error(QStringLiteral("user defaults not written domain=%1 reason=link-not-followed").arg(m_domainName));
        m_refusalLogged = true;
        return false;
    }
    QJsonObject values;
    for (auto it = m_values.constBegin(); it != m_values.constEnd(); ++it)
        values.insert(it.key(), it.value().toJson());
    const QByteArray bytes = support::toJsonBytes(QJsonObject{{kVersionKey, kFormatVersion}, {kValuesKey, values}},
                                                  support::JsonFormat::pretty);

    const QFileInfo info(*destination);
    const QString folder = info.path();
    const QString temporary = folder + QStringLiteral("/.") + info.fileName() + u'.'
                              + support::uuidText(QUuid::createUuid()) + QStringLiteral(".tmp");
    int code = 0;
    int fd = -1;
    if (!makeFolder(folder)) {
        code = errno;
    } else if ((fd = ::open(encodedPath(temporary).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)) < 0) {
        code = errno;
    } else {
        const bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
        if (!ok)
            code = errno;
        if (::close(fd) != 0 && ok)
            code = errno;
        if (code == 0 && ::rename(encodedPath(temporary).constData(), encodedPath(*destination).constData()) != 0)
            code = errno;
        if (code != 0)
            ::unlink(encodedPath(temporary).constData());
    }
    if (code != 0) {
        // The same failure again on the next change is not news.
        if (code != m_lastWriteError)
            userDefaultsLog().error(QStringLiteral("user defaults not written domain=%1 code=%2").arg(m_domainName).arg(code));
        m_lastWriteError = code;
        return false;
    }
    m_lastWriteError = 0;
    // The rename itself must reach the disk too.
    if (const int folderFd = ::open(encodedPath(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    // What saves killed mid-way left is swept here too, not only when the domain is read, so
    // that a long run does not keep it (each is old enough that no save of this moment owns it).
    removeStaleTemporaries(folder, info.fileName());
    m_dirty = false;
    return true;
}

} // namespace vl::platform
