#include "foundation/trash_service.h"

#include "foundation/exclusive_rename.h"
#include "foundation/file_manager.h"
#include "foundation/take_folder_name.h"
#include "platform/files/trash.h"

#include <QDir>

#include <exception>

namespace vl::foundation {

namespace {

QString identifierText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

QString lastCleanComponent(const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    return clean.mid(clean.lastIndexOf(u'/') + 1);
}

void throwIfFailed(int errorNumber)
{
    if (errorNumber != 0)
        throw FileError::posix(errorNumber);
}

// The own Trash folder: everything is renamed inside one file system, never replacing an entry.
void sendToOwnTrash(const QString& trashFolder, const QString& item, OwnTrashPlacement placement,
                    const QString& identifier)
{
    FileManager& files = FileManager::standard();
    switch (placement) {
    case OwnTrashPlacement::renamedToAnID:
        throwIfFailed(files.createFolderWithIntermediates(trashFolder));
        throwIfFailed(renameExclusively(item, trashFolder + u'/' + identifier));
        return;
    case OwnTrashPlacement::inAFolderOfItsOwn: {
        const QString holder = trashFolder + u'/' + identifier;
        throwIfFailed(files.createFolderWithIntermediates(holder));
        throwIfFailed(renameExclusively(item, holder + u'/' + lastCleanComponent(item)));
        return;
    }
    }
}

} // namespace

QString toString(OwnTrashPlacement placement)
{
    switch (placement) {
    case OwnTrashPlacement::inAFolderOfItsOwn: return QStringLiteral("inAFolderOfItsOwn");
    case OwnTrashPlacement::renamedToAnID: return QStringLiteral("renamedToAnID");
    }
    return {};
}

AppTrash::AppTrash(Send send)
    : m_send(std::move(send))
{
}

AppTrash AppTrash::live(std::shared_ptr<platform::Trash> desktopTrash, FileRoots roots,
                        std::function<QUuid()> makeIdentifier)
{
    return AppTrash([desktopTrash = std::move(desktopTrash), roots = std::move(roots),
                     makeIdentifier = std::move(makeIdentifier)](const QString& item, OwnTrashPlacement placement) {
        const std::optional<QString> trashFolder = roots.trashFolder();
        if (!trashFolder) {
            throwIfFailed(desktopTrash->moveToTrash(item));
            return;
        }
        sendToOwnTrash(*trashFolder, item, placement, identifierText(makeIdentifier()));
    });
}

AppTrash AppTrash::inert()
{
    return AppTrash([](const QString&, OwnTrashPlacement) { throw TrashUnavailable(); });
}

void AppTrash::trashRecordingFolder(const QString& folder, const QStringList& files, const AppTrash& trash)
{
    const QString standardFolder = QDir::cleanPath(folder);
    const bool isRecordingFolder = isTakeFolderName(lastCleanComponent(standardFolder)) && !files.isEmpty()
        && std::all_of(files.begin(), files.end(), [&](const QString& file) {
               const QString standardFile = QDir::cleanPath(file);
               const qsizetype slash = standardFile.lastIndexOf(u'/');
               return slash > 0 && standardFile.left(slash) == standardFolder;
           });
    if (!isRecordingFolder)
        throw NotARecordingFolder();
    trash.send(standardFolder, OwnTrashPlacement::renamedToAnID);
}

void AppTrash::performWithRollback(const QString& item, OwnTrashPlacement placement, const Prepare& prepare,
                                   const Send& send, const Rollback& rollback)
{
    prepare(item, placement);
    try {
        send(item, placement);
    } catch (...) {
        rollback(item);
        throw;
    }
}

} // namespace vl::foundation
