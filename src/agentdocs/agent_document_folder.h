#pragma once

// The "agent" folder of a take and its neighbours. A reader of "agent/recording.md" must never
// see a half-written file: pages are written into ".agent-note" and documents into
// ".agent-building", then put in place whole by exchanging the two folders. Every change to these
// folders is made under agentDocumentFolderLock(); readers take no lock. No removal or swap here
// follows a symbolic link: a link standing at one of these names goes as the link alone.
#include "agentdocs/agent_document_status.h"

#include <QDateTime>
#include <QString>

#include <mutex>
#include <optional>

#include <sys/stat.h>
#include <sys/types.h>

namespace vl::agentdocs {

namespace agentFolderNames {
inline const QString agent = QStringLiteral("agent");
inline const QString building = QStringLiteral(".agent-building");
inline const QString note = QStringLiteral(".agent-note");
inline const QString old = QStringLiteral(".agent-old");
inline const QString meta = QStringLiteral("meta.json");
inline const QString document = QStringLiteral("recording.md");
inline const QString frames = QStringLiteral("frames");
} // namespace agentFolderNames

// The system calls of the agent folders, overridable so that tests can refuse an exchange or run
// out of space at any single step. Each returns 0 or the system error number.
class AgentFolderFiles {
public:
    virtual ~AgentFolderFiles() = default;
    static AgentFolderFiles& standard();

    // Status of the entry itself, a final link not followed.
    virtual int status(const QString& path, struct stat* result);
    // One folder, with exactly `mode`.
    virtual int makeFolder(const QString& path, mode_t mode);
    // A new file (none may stand there, a link neither) with exactly `mode`, holding `bytes`.
    virtual int writeNewFile(const QString& path, const QByteArray& bytes, mode_t mode);
    // Swaps two existing entries in one step (renameat2 with RENAME_EXCHANGE).
    virtual int exchange(const QString& first, const QString& second);
    // Moves an entry to a name where nothing stands (never replacing).
    virtual int move(const QString& from, const QString& to);
    // Removes a file, a link or a folder with what it holds, walking with openat and unlinkat so
    // that no link is followed at any depth.
    virtual int removeTree(const QString& path);
    // Removes an empty folder.
    virtual int removeEmptyFolder(const QString& path);

    bool exists(const QString& path);
};

// The one lock of every writer into any take's agent folders. Not re-entrant; never held across
// a suspension.
std::mutex& agentDocumentFolderLock();

// The first 4096 bytes of agent/recording.md as UTF-8; none when missing, unreadable or cut
// inside a character.
std::optional<QString> readAgentDocumentHead(const QString& takeFolder);
bool isStatusPageHead(const QString& head);
bool isPreparingPageHead(const QString& head);

// Writes .agent-note/recording.md with the status's page (folder 0700, file 0600) and returns the
// note folder. Throws foundation::FileError: ENOENT when the take has no meta.json; the file
// system's own error otherwise (a full disk stays a full disk).
QString writeAgentDocumentNote(const AgentDocumentStatus& status, const QString& takeFolder,
                               AgentFolderFiles& files = AgentFolderFiles::standard());
// Puts `built` in place as "agent": a move when there is none, else an exchange, else two moves
// through ".agent-old". Throws foundation::FileError.
void swapInAgentDocument(const QString& built, const QString& takeFolder,
                         AgentFolderFiles& files = AgentFolderFiles::standard());
// Replaces a preparing page with the status's page; whether the folder held a preparing page
// (false also when the write failed). An identical page is left unwritten.
bool replacePreparingStatusPage(const AgentDocumentStatus& status, const QString& takeFolder,
                                AgentFolderFiles& files = AgentFolderFiles::standard());
// A fresh ".agent-building" with its "frames". Throws foundation::FileError.
QString makeAgentDocumentBuildingFolder(const QString& takeFolder, AgentFolderFiles& files = AgentFolderFiles::standard());
// Removes ".agent-building"; removes the take folder too when it is empty and its meta.json gone.
void discardAgentDocumentBuildingFolder(const QString& takeFolder, AgentFolderFiles& files = AgentFolderFiles::standard());
// A finished document of an edited recording becomes the "changed" page, or goes altogether when
// the page can't be put in place. Status pages stay. Throws foundation::FileError.
void discardOutdatedAgentDocument(const QString& takeFolder, AgentFolderFiles& files = AgentFolderFiles::standard());
// Launch repair of a swap cut between its two moves.
bool finishInterruptedAgentDocumentSwap(const QString& takeFolder, AgentFolderFiles& files = AgentFolderFiles::standard());
// A preparing page last modified before `time`.
bool isStalePreparingPage(const QString& takeFolder, const QDateTime& time,
                          AgentFolderFiles& files = AgentFolderFiles::standard());
// The launch sweep over every take folder in `recordingsFolder`; takes the lock per folder itself.
// Returns the number of repairs.
int repairAgentDocuments(const QString& recordingsFolder, const QDateTime& time,
                         AgentFolderFiles& files = AgentFolderFiles::standard());

} // namespace vl::agentdocs
