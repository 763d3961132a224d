#pragma once

// Moving the user's files and folders to the Trash. Normally that is the desktop's Trash; when the
// product folders are re-rooted (a sandbox or a test tree, see FileRoots) it is a Trash folder of
// the program's own, so nothing of such a run ever lands in the user's real Trash.
//
// The composition root builds the live AppTrash (or the inert one, which always fails) and hands
// it to the features that delete user data.
#include "foundation/file_error.h"
#include "foundation/platform_error.h"
#include "foundation/product_paths.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <array>
#include <functional>
#include <memory>

namespace vl::platform {
class Trash;
}

namespace vl::foundation {

// How an item is placed in the program's own Trash folder; no effect on the desktop's Trash.
enum class OwnTrashPlacement { inAFolderOfItsOwn, renamedToAnID };

constexpr std::array<OwnTrashPlacement, 2> allCasesOf(OwnTrashPlacement)
{
    return {OwnTrashPlacement::inAFolderOfItsOwn, OwnTrashPlacement::renamedToAnID};
}
QString toString(OwnTrashPlacement placement);

// The Trash cannot be used in this configuration (the inert trash).
class TrashUnavailable final : public DomainError {
public:
    PlatformError platformError() const override { return {QStringLiteral("Vellumet.AppTrash.Failure"), 0, {}}; }
    const char* what() const noexcept override { return "trash unavailable"; }
};

// A folder handed in as a recording's folder is not one, or the files listed are not directly in it.
class NotARecordingFolder final : public DomainError {
public:
    PlatformError platformError() const override
    {
        return {QStringLiteral("Vellumet.RecordingTrashFailure"), 0, {}};
    }
    const char* what() const noexcept override { return "not a recording folder"; }
};

class AppTrash {
public:
    // Moves the item to the Trash; throws on failure (FileError, TrashUnavailable, ...).
    using Send = std::function<void(const QString& item, OwnTrashPlacement placement)>;
    using Prepare = std::function<void(const QString& item, OwnTrashPlacement placement)>;
    using Rollback = std::function<void(const QString& item)>;

    explicit AppTrash(Send send);

    // The live trash: the desktop Trash (`desktopTrash`) under the standard roots, the roots' own
    // Trash folder otherwise. `makeIdentifier` names entries in the own Trash folder.
    static AppTrash live(std::shared_ptr<platform::Trash> desktopTrash, FileRoots roots = FileRoots::current(),
                         std::function<QUuid()> makeIdentifier = &QUuid::createUuid);
    // Fails every call with TrashUnavailable.
    static AppTrash inert();

    // Throws FileError with the system's error number, or what the wrapped send throws.
    void send(const QString& item, OwnTrashPlacement placement) const { m_send(item, placement); }

    // Trashes a recording's take folder, renamed to an identifier. The folder's name must follow
    // the take-folder rule and every listed file must lie directly in it (and the list must not
    // be empty); otherwise throws NotARecordingFolder and touches nothing. A wrong path handed
    // down from a bug can therefore never take another of the user's folders with it.
    static void trashRecordingFolder(const QString& folder, const QStringList& files, const AppTrash& trash);

    // prepare, then send; when send throws, rollback runs once and the error is rethrown.
    static void performWithRollback(const QString& item, OwnTrashPlacement placement, const Prepare& prepare,
                                    const Send& send, const Rollback& rollback);

private:
    Send m_send;
};

} // namespace vl::foundation
