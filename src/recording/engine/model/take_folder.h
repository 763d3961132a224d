#pragma once

// The take folder: its name, its files, making it and throwing it away.
#include <QDateTime>
#include <QString>

namespace vl::recording {

// The base name of a folder for a take started at `start`: its whole seconds since 1970, or "0"
// when those are 999,999,999 or fewer (a clock set before September 2001).
QString takeFolderBaseName(const QDateTime& start);

// Whether `name` names a take folder: one or two runs of ASCII digits joined by "-", the first
// being "0" or at least ten digits without a leading zero.
bool isTakeFolderName(QStringView name);

// Makes a new take folder in `capturesFolder` (made if missing) named after `start`, adding "-2",
// "-3", ... while an entry of that name exists (a file or a link counts). Returns its path.
// Throws RecordingFailureError(folderUnavailable) when no folder can be made.
QString makeTakeFolder(const QString& capturesFolder, const QDateTime& start);

// "video-<n>.mov", "video-<n>-mixdown.mp4" and "input-<n>.json" for display number n (1-based).
QString movieFileName(int displayNumber);
QString mixdownFileName(int displayNumber);
// The input track's name from its movie's name: "video-3.mov" gives "input-3.json".
QString inputFileName(const QString& movieFileName);

// A running take's hold on its folder: an advisory lock on the folder itself, which the system
// lets go of when the process ends however it ends. The recordings library leaves a held folder
// alone (it is still being written) and recovers any other at once.
class TakeFolderClaim {
public:
    // Holds `folder` until destroyed; holds nothing when the folder cannot be opened.
    explicit TakeFolderClaim(const QString& folder);
    ~TakeFolderClaim();
    TakeFolderClaim(const TakeFolderClaim&) = delete;
    TakeFolderClaim& operator=(const TakeFolderClaim&) = delete;

    bool holds() const { return m_descriptor >= 0; }
    // Whether a claim (of this process or another) holds `folder` now.
    static bool isClaimed(const QString& folder);

private:
    int m_descriptor = -1;
};

// Removes a file or a folder with what it holds. A symbolic link is removed itself, never what it
// points to, at any depth. Returns whether nothing is left at `path`.
bool removeWithoutFollowingLinks(const QString& path);

} // namespace vl::recording
