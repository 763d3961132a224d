#pragma once
// The file side of an in-place export: hidden marked names beside a take's files ("editing" for a
// new version being written, "original" for the old one while the swap runs), the swap with its
// roll-back, the clean-up of unfinished new versions, the recovery at launch of an export that a
// crash interrupted, and the three edits of a take's "meta.json".
#include "foundation/file_manager.h"
#include "recording/engine/model/recording_take.h"

#include <QList>
#include <QString>
#include <optional>
#include <utility>

namespace vl::recording {

// ".<base>.<mark>.<extension>" beside `file`.
QString markedPath(const QString& file, const QString& mark);
inline const QString editingMark = QStringLiteral("editing");
inline const QString originalMark = QStringLiteral("original");

struct MarkedFile {
    QString name;
    QString mark;
    QString original;
    static std::optional<MarkedFile> parse(const QString& name);
    friend bool operator==(const MarkedFile&, const MarkedFile&) = default;
};

struct RecordingExportRecovery {
    qint64 removed = 0;
    qint64 restored = 0;
    friend bool operator==(const RecordingExportRecovery&, const RecordingExportRecovery&) = default;
};

// (file, its editing file) of every new file an export made, in the order begun.
using RecordingSwapList = QList<std::pair<QString, QString>>;

namespace RecordingExportFiles {

// Brings every take folder directly inside `folder` back to a whole state. Take folders that are
// symbolic links are passed over: the recovery moves and deletes files, and must never do so in
// a folder that a link aims elsewhere.
RecordingExportRecovery recoverInterruptedExports(const QString& folder, foundation::FileManager& files);

// The recovery of every recordings folder in turn, with one info line of the totals when anything
// was done ("screencast export recovery removed=... restored=..."). Run it off the main thread.
RecordingExportRecovery recoverAllInterruptedExports(const QStringList& folders, foundation::FileManager& files);

// Sets every old file aside, moves every new one in, then deletes the old ones; on a failure puts
// back what it had moved and rethrows (foundation::FileError).
void replaceOriginals(const RecordingSwapList& pairs, foundation::FileManager& files);

// Removes the "editing" files of every video's movie, mixdown and input track. Never throws.
void removeEditingFiles(const RecordingCapture& capture, foundation::FileManager& files);

// Marks the given videos "leftAsRecorded" in meta.json; returns those newly marked. Throws the
// read, parse or write error, or RecordingExportError(failed) for a document of the wrong shape.
QList<int> markLeftAsRecorded(const QList<int>& indices, const QString& metaFile, foundation::FileManager& files);
// Removes those marks again; failures are recorded, never thrown.
void unmarkLeftAsRecorded(const QList<int>& indices, const QString& metaFile, foundation::FileManager& files);
// Writes the capture's durations, sizes, tracks and input tracks into meta.json after a swap.
void rewriteMetadata(const RecordingCapture& capture, foundation::FileManager& files);

// The input track's file for a movie, in the movie's folder.
QString inputTrackPath(const QString& movieFile);

} // namespace RecordingExportFiles

} // namespace vl::recording
