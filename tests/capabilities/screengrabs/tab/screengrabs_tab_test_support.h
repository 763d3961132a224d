#pragma once

// What the ScreenGrabs tab tests share: a screenshot index in a temporary folder with a Trash that
// records what it was given, a recordings library of fixtures, a clipboard that records what it
// dropped, and the panel's actions recorded.
#include "capabilities/screengrabs/history/screenshot_index.h"
#include "capabilities/screengrabs/tab/screengrabs_tab_content.h"
#include "core/screenshot_clipboard.h"
#include "framework/notices/notch_notice_presenting.h"

#include <QImage>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <vector>

namespace vl::screengrabs::tabtest {

class FixtureLibrary final : public ScreengrabRecordingLibrary {
public:
    std::vector<IndexedRecording> list;
    int loads = 0;
    int refreshes = 0;
    QStringList removed;
    // Folders whose take cannot be read back; refreshing marks those in `goneOnRefresh` missing.
    QStringList unreadable;
    QStringList goneOnRefresh;

    std::vector<IndexedRecording> recordings() const override { return list; }
    void load() override { ++loads; }
    void refreshMissing() override
    {
        ++refreshes;
        for (IndexedRecording& recording : list) {
            if (goneOnRefresh.contains(recording.folder))
                recording.isMissing = true;
        }
    }
    void remove(const QString& folder) override
    {
        removed << folder;
        std::erase_if(list, [&](const IndexedRecording& r) { return r.folder == folder; });
    }
    std::optional<QStringList> savedPlaybackFiles(const IndexedRecording& recording) const override
    {
        if (unreadable.contains(recording.folder))
            return std::nullopt;
        return recording.playbackFiles();
    }
    QCoro::Task<std::optional<QString>> posterFrame(const IndexedRecording& recording) override
    {
        co_return existingPosterFrame(recording);
    }
    std::optional<QString> existingPosterFrame(const IndexedRecording& recording) const override
    {
        const QString path = recording.folder + u'/' + recording.posterFrame;
        if (recording.posterFrame.isEmpty() || !QFileInfo::exists(path))
            return std::nullopt;
        return path;
    }
};

// The agent-document service's twin: rows, outcomes and pages as a test sets them; every call logged.
class FakeAgentDocuments final : public ScreengrabAgentDocuments {
public:
    QHash<QString, AgentDocumentRow> rows; // by folder; absent: prepare
    StartOutcome outcome = StartOutcome::startedAndCopied;
    bool copiesPath = true;
    bool copiesDocument = true;
    std::optional<QString> readyFile;
    QHash<QString, AgentDocumentPage> cached;
    QHash<QString, AgentDocumentPage> onDisk;
    qint64 counter = 1;
    QStringList calls;

    AgentDocumentRow row(const QString& folder) const override { return rows.value(folder, AgentDocumentRow{}); }
    StartOutcome prepare(const QString& folder, bool downloadsModel, bool copies) override
    {
        calls << QStringLiteral("prepare:%1:%2:%3").arg(folder).arg(int(downloadsModel)).arg(int(copies));
        return outcome;
    }
    bool copyPath(const QString& folder) override
    {
        calls << QStringLiteral("copyPath:") + folder;
        return copiesPath;
    }
    bool copyDocument(const QString& folder) override
    {
        calls << QStringLiteral("copyDocument:") + folder;
        return copiesDocument;
    }
    std::optional<QString> readyDocumentFile(const QString&) const override { return readyFile; }
    std::optional<AgentDocumentPage> cachedPage(const QString& folder) const override
    {
        if (!cached.contains(folder))
            return std::nullopt;
        return cached.value(folder);
    }
    QCoro::Task<std::optional<AgentDocumentPage>> loadPage(const QString& folder) override
    {
        calls << QStringLiteral("loadPage:") + folder;
        if (!onDisk.contains(folder))
            co_return std::nullopt;
        cached.insert(folder, onDisk.value(folder));
        co_return onDisk.value(folder);
    }
    void cancel(const QString& folder) override { calls << QStringLiteral("cancel:") + folder; }
    void forgetAll() override { calls << QStringLiteral("forgetAll"); }
    qint64 revision() const override { return counter; }
    void bump()
    {
        ++counter;
        Q_EMIT changed();
    }
};

// The share-link service's twin.
class FakeShareLinks final : public ScreengrabShareLinks {
public:
    bool available = true;
    QHash<QString, ShareRow> rows; // by folder; absent: share (or tooLong past 20 minutes)
    bool needsModel = false;
    QStringList calls;

    bool isAvailable() const override { return available; }
    ShareRow row(const QString& folder, double seconds) const override
    {
        if (rows.contains(folder))
            return rows.value(folder);
        return ShareRow{seconds > 20 * 60 ? ShareRow::Kind::tooLong : ShareRow::Kind::share, 0, {}, {}};
    }
    bool needsSpeechModelToShare(const QString&) const override { return needsModel; }
    void share(const QString& folder, bool downloadsModel) override
    {
        calls << QStringLiteral("share:%1:%2").arg(folder).arg(int(downloadsModel));
    }
    void retry(const ShareRecord& record) override { calls << QStringLiteral("retry:") + record.id; }
    void stopSharing(const ShareRecord& record) override { calls << QStringLiteral("stop:") + record.id; }
    void resumeWaitingShare() override { calls << QStringLiteral("resume"); }
    void copyLink(const QString& link, const QString& success, const QString& failure) override
    {
        calls << QStringLiteral("copyLink:%1:%2:%3").arg(link, success, failure);
    }
    void openLink(const ShareRecord& record) override { calls << QStringLiteral("openLink:") + record.id; }
};

class RecordingNotices final : public app::NotchNoticePresenting {
public:
    QStringList shown; // "text|symbol"
    std::optional<qint64> notify(const QString& message, const QString& systemImage, const QColor&,
                                 const std::optional<QString>&, std::optional<double>) override
    {
        shown << message + u'|' + systemImage;
        return shown.size();
    }
};

class RecordingClipboard final : public core::ScreenshotClipboard {
public:
    QStringList events; // "remove:<path>" in order, shared with the Trash's "trash:<path>"
    QStringList refused;
    std::vector<core::ScreenshotRecord> copied;
    QStringList* log = nullptr;

    bool sawChange(const QDateTime&) override { return false; }
    void addScreenshot(const core::ScreenshotRecord&, bool) override {}
    bool copyImageFile(const QString&) override { return true; }
    bool copyScreenshot(const core::ScreenshotRecord& record) override
    {
        copied.push_back(record);
        return true;
    }
    QStringList removeScreenshots(const QStringList& paths) override
    {
        for (const QString& path : paths)
            *log << QStringLiteral("remove:") + path;
        QStringList kept;
        for (const QString& path : paths) {
            if (refused.contains(path))
                kept << path;
        }
        return kept;
    }
    std::vector<core::ScreenshotRecord> screenCaptureRecords() const override { return {}; }
    int removeEntries(const QString&, const QSet<QString>&) override { return 0; }
};

struct PanelLog {
    QStringList calls;
    QStringList warnings;
    QList<QUrl> copiedFiles;
    QList<QUrl> pastedFiles;
    std::vector<quicksearch::EditableImage> edited;
    std::vector<int> selected;
    std::vector<int> deleted;
    bool writerAnswer = false;

    app::QuickSearchContentActions actions()
    {
        app::QuickSearchContentActions a;
        a.dismiss = [this] { calls << "dismiss"; };
        a.selectRow = [this](int row) { selected.push_back(row); };
        a.deleteRow = [this](int row) { deleted.push_back(row); };
        a.warn = [this](const QString& text) { warnings << text; };
        a.copyFiles = [this](const QList<QUrl>& files) { copiedFiles = files; };
        a.pasteFiles = [this](const QList<QUrl>& files) { pastedFiles = files; };
        a.copyWriting = [this](const std::function<bool()>& writer) {
            calls << "copyWriting";
            writerAnswer = writer();
        };
        a.pasteWriting = [this](const std::function<bool()>& writer) {
            calls << "pasteWriting";
            writerAnswer = writer();
        };
        a.editImage = [this](const quicksearch::EditableImage& image) {
            edited.push_back(image);
            return true;
        };
        return a;
    }
};

// A tab over a temporary folder; the clock stands at Wednesday 5 March 2025, 12:00 local time.
class TabFixture {
public:
    TabFixture();
    ~TabFixture();

    QString folder() const { return dir.filePath(QStringLiteral("screenshots")); }
    // A real PNG in the screenshots folder, listed with its capture time.
    IndexedScreenshot addShot(const QString& name, const QDateTime& at, QSize size = {32, 20});
    // A take folder (named by the rule) with its movies written, unless `writes` is false.
    IndexedRecording addRecording(const QDateTime& at, int videos = 1, bool writes = true);
    void makeTab(bool withLibrary = true);
    // The same with the agent-document and share-link twins plugged in.
    void makeTabWithServices(bool withAgents = true, bool withShares = true, bool withLibrary = true);

    QTemporaryDir dir;
    QStringList log; // "trash:<path>" and "remove:<path>" in the order they happened
    QStringList refusedByTrash;
    std::unique_ptr<ScreenshotIndex> index;
    FixtureLibrary library;
    RecordingClipboard clipboard;
    QStringList revealed;
    // What the file manager answers: false as where none is installed.
    bool revealAnswers = true;
    std::vector<IndexedRecording> opened;
    bool reviewOpens = true;
    bool isOn = true;
    std::optional<quicksearch::QuickSearchFilter> filter;
    std::optional<QString> areaShortcut;
    QDateTime now;
    std::unique_ptr<ScreengrabsTabContent> tab;
    PanelLog panel;
    int takes = 0;
    FakeAgentDocuments agents;
    FakeShareLinks shares;
    RecordingNotices notices;
    QStringList openedDocuments;
    bool documentOpens = true;
};

} // namespace vl::screengrabs::tabtest
