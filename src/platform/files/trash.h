#pragma once

// Moving files and folders to a Trash. The system implementation uses the desktop's
// freedesktop.org Trash; the private trash keeps everything in a folder of its own, so tests (and
// runs without a home Trash) never touch the user's real Trash.
#include <QList>
#include <QString>

#include <mutex>
#include <optional>

namespace vl::platform {

class Trash {
public:
    virtual ~Trash() = default;
    // Moves the entry at `path` (a file, a folder or a symbolic link itself) into the Trash.
    // Returns 0, or a system error number (ENOENT when nothing is there).
    virtual int moveToTrash(const QString& path) = 0;
};

// The user's freedesktop.org Trash, through QFile::moveToTrash.
class SystemTrash final : public Trash {
public:
    int moveToTrash(const QString& path) override;
};

// A Trash in a folder of its own, laid out like a freedesktop.org Trash: the entry goes to
// "<folder>/files/<name>" (a name already taken there gets " 2", " 3", ... before its extension)
// and "<folder>/info/<name>.trashinfo" records where it came from.
class PrivateTrash final : public Trash {
public:
    struct Entry {
        QString originalPath;
        QString trashedPath;
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    explicit PrivateTrash(QString folder);

    int moveToTrash(const QString& path) override;

    QString folder() const { return m_folder; }
    QString filesFolder() const;
    // What was trashed, in order.
    QList<Entry> entries() const;
    // Tests: the next call fails with this error number and moves nothing.
    void failNextWith(int errorNumber);

private:
    const QString m_folder;
    mutable std::mutex m_mutex;
    QList<Entry> m_entries;
    std::optional<int> m_nextFailure;
};

} // namespace vl::platform
