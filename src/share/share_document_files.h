#pragma once

// Which files go with a share besides the video: the take's input files and its agent document's
// files, under which names and sizes, and reading their bytes. Stateless; any thread.
#include "share/share_records.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

namespace vl::share::ShareDocumentFiles {

struct File {
    // The agent document's relative path ("frames/0001.jpg"), or an input file's name.
    QString path;
    // Absolute location.
    QString location;
    // The size when listed: exactly this many bytes are sent.
    qint64 bytes = 0;
    friend bool operator==(const File&, const File&) = default;
};

struct Match {
    QString agent;
    QDateTime preparedAt;
    friend bool operator==(const Match&, const Match&) = default;
};

// Input files up to this size go along.
inline constexpr qint64 inputLimit = 16 * 1024 * 1024;

// Whether a relative path is one of an agent document's shared files: a top-level file of the
// document or a frame image or text ("frames/<1–64 of A–Z a–z 0–9 ->.jpg|txt").
bool isAgentPath(QStringView path);
// Whether a name is an input file's ("input-1.json" to "input-99.json").
bool isInputName(QStringView name);

// The document's files in upload order (sorted paths); never fails, problems give fewer files.
std::vector<File> agentFiles(const QString& agentFolder);
// The take's input files of its displays, sorted by name, 1 byte to 16 MiB each.
std::vector<File> inputFiles(const QString& takeFolder);
// The description of the shared video; none when the take cannot be read or has no display.
std::optional<ShareDocumentVideo> video(const QString& takeFolder);
// A regular file (a link is not followed) whose size is known; none otherwise.
std::optional<File> file(const QString& path, const QString& location);

// Exactly `count` bytes at `offset`, read on a worker thread. The file is opened without following a
// link and must be a regular file. Throws ShareServiceError exportFailed when the file is short,
// foundation::FileError when it cannot be opened or read.
QCoro::Task<QByteArray> read(QString location, qint64 offset, qint64 count);
// The same, on the calling thread.
QByteArray readNow(const QString& location, qint64 offset, qint64 count);

} // namespace vl::share::ShareDocumentFiles
