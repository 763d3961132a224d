#include "screengrabs_tab_test_support.h"

#include "capabilities/screengrabs/screen_grabs_descriptor.h"
#include "core/capability_catalog.h"
#include "core/capability_fixture.h"

#include <QDir>
#include <QFile>

namespace vl::screengrabs::tabtest {

TabFixture::TabFixture()
    : now(QDate(2025, 3, 5), QTime(12, 0))
{
    auto descriptors = vl::test::fixtureDescriptors();
    for (auto& descriptor : descriptors) {
        if (descriptor.capability == core::Capability::screenshotTools)
            descriptor = screenGrabsDescriptor();
    }
    core::CapabilityCatalog::resetForTesting();
    core::CapabilityCatalog::registerDescriptors(descriptors);
    QDir().mkpath(folder());
    clipboard.log = &log;
    ScreenshotIndex::Environment environment;
    environment.folder = folder();
    environment.trash = foundation::AppTrash([this](const QString& item, foundation::OwnTrashPlacement) {
        if (refusedByTrash.contains(item))
            throw foundation::TrashUnavailable();
        log << QStringLiteral("trash:") + item;
        QFileInfo(item).isDir() ? void(QDir(item).removeRecursively()) : void(QFile::remove(item));
    });
    index = std::make_unique<ScreenshotIndex>(std::move(environment));
}

TabFixture::~TabFixture()
{
    tab.reset();
}

IndexedScreenshot TabFixture::addShot(const QString& name, const QDateTime& at, QSize size)
{
    const QString path = folder() + u'/' + name + QStringLiteral(".png");
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::darkCyan);
    image.save(path);
    IndexedScreenshot shot{{QUuid::createUuid(), name + QStringLiteral(".png"), at, QStringLiteral("public.png"), {}, {}},
                           path};
    index->updateScreenshots(shot);
    return shot;
}

IndexedRecording TabFixture::addRecording(const QDateTime& at, int videos, bool writes)
{
    IndexedRecording recording;
    recording.id = QUuid::createUuid();
    recording.folder = dir.filePath(QStringLiteral("recordings/%1").arg(1741000000 + ++takes));
    recording.startedAt = at;
    recording.duration = 65;
    recording.displayCount = videos;
    for (int i = 1; i <= videos; ++i)
        recording.videos.push_back({QStringLiteral("display-%1.mov").arg(i),
                                    i == 2 ? std::optional<QString>(QStringLiteral("display-2-mix.m4a")) : std::nullopt});
    if (writes) {
        QDir().mkpath(recording.folder);
        for (const QString& file : recording.videoAndMixdownFiles()) {
            QFile out(file);
            out.open(QIODevice::WriteOnly);
            out.write(QByteArray(1000, 'm'));
        }
    }
    library.list.push_back(recording);
    std::stable_sort(library.list.begin(), library.list.end(),
                     [](const IndexedRecording& a, const IndexedRecording& b) { return a.startedAt > b.startedAt; });
    return recording;
}

void TabFixture::makeTab(bool withLibrary)
{
    makeTabWithServices(false, false, withLibrary);
}

void TabFixture::makeTabWithServices(bool withAgents, bool withShares, bool withLibrary)
{
    ScreengrabsTabContent::Environment environment;
    environment.agentDocuments = withAgents ? &agents : nullptr;
    environment.shareLinks = withShares ? &shares : nullptr;
    environment.notices = &notices;
    environment.openDocument = [this](const QString& file) {
        openedDocuments << file;
        return documentOpens;
    };
    environment.screenshots = index.get();
    environment.recordings = withLibrary ? &library : nullptr;
    environment.clipboard = &clipboard;
    environment.copyScreenshot = [this](const core::ScreenshotRecord& record) {
        return clipboard.copyScreenshot(record);
    };
    environment.openRecording = [this](const IndexedRecording& recording) {
        opened.push_back(recording);
        panel.calls << "open";
        return reviewOpens;
    };
    environment.trash = foundation::AppTrash([this](const QString& item, foundation::OwnTrashPlacement) {
        log << QStringLiteral("trash:") + item;
        QDir(item).removeRecursively();
    });
    environment.showInFiles = [this](const QStringList& files) {
        revealed = files;
        return revealAnswers;
    };
    environment.filter = [this] { return filter; };
    environment.isOn = [this] { return isOn; };
    environment.shortcutDisplay = [this](const QString& id) -> std::optional<QString> {
        return id == QStringLiteral("screenshotArea") ? areaShortcut : std::nullopt;
    };
    environment.now = [this] { return now; };
    environment.tab = screenGrabsDescriptor().paletteTab->tab;
    tab = std::make_unique<ScreengrabsTabContent>(std::move(environment));
}

} // namespace vl::screengrabs::tabtest
