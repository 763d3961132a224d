#include "capabilities/coach/detection/finder_trash_monitor.h"

#include "platform/accessibility/accessibility_names.h"
#include "platform/accessibility/simulated_accessibility.h"
#include "platform/files/linux/desktop_file_manager_items.h"
#include "support/manual_scheduler.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace vl::coach {
namespace {

using namespace std::chrono_literals;
using platform::AccessibilityElement;
using platform::AccessibilityElementList;
using platform::FileFacts;
using platform::InputModifier;
using shortcuts::PointerSample;
using E = FinderTrashItemEligibility;
using Phase = PointerSample::Phase;
namespace axAttribute = platform::axAttribute;
namespace axRole = platform::axRole;

constexpr qint32 filesPid = 700;
constexpr qint32 panelPid = 800;
constexpr qint32 editorPid = 900;
const QString selectedChildren = QStringLiteral("AXSelectedChildren");

// Facts of an ordinary file on the computer's own disk; each row below changes one thing.
FileFacts plainFile()
{
    FileFacts f;
    f.isRegularFile = true;
    f.isDirectory = false;
    f.isSymbolicLink = false;
    f.isAliasFile = false;
    f.isVolume = false;
    f.isWritable = true;
    f.volumeIsLocal = true;
    f.volumeIsInternal = true;
    f.volumeIsRemovable = false;
    f.volumeIsEjectable = false;
    f.volumeIsReadOnly = false;
    f.isUserImmutable = false;
    f.isSystemImmutable = false;
    return f;
}

TEST(FinderTrashEligibilityDecision, FirstMatchingRuleWins)
{
    struct Case {
        const char* name;
        std::function<void(FileFacts&)> change;
        E expected;
        bool fileLocation = true;
    };
    const Case cases[] = {
        {"a regular file", [](FileFacts&) {}, E::supportedRegularItem},
        {"a folder", [](FileFacts& f) { f.isRegularFile = false, f.isDirectory = true; }, E::supportedRegularItem},
        {"neither file nor folder (a socket)", [](FileFacts& f) { f.isRegularFile = false; }, E::unknown},
        {"not a file location", [](FileFacts&) {}, E::unknown, false},
        {"volume unknown", [](FileFacts& f) { f.isVolume.reset(); }, E::unknown},
        {"a volume, even read-only and removable",
         [](FileFacts& f) { f.isVolume = true, f.volumeIsReadOnly = true, f.volumeIsRemovable = true; }, E::volume},
        {"alias unknown, a link", [](FileFacts& f) { f.isAliasFile.reset(), f.isSymbolicLink = true; }, E::alias},
        {"alias unknown, no link", [](FileFacts& f) { f.isAliasFile.reset(); }, E::unknown},
        {"an alias file", [](FileFacts& f) { f.isAliasFile = true; }, E::alias},
        {"link unknown", [](FileFacts& f) { f.isSymbolicLink.reset(); }, E::unknown},
        {"a symbolic link, even immutable", [](FileFacts& f) { f.isSymbolicLink = true, f.isUserImmutable = true; },
         E::alias},
        {"user flag unknown, system flag set",
         [](FileFacts& f) { f.isUserImmutable.reset(), f.isSystemImmutable = true; }, E::lockedOrImmutable},
        {"user flag unknown, system flag clear", [](FileFacts& f) { f.isUserImmutable.reset(); }, E::unknown},
        {"immutable", [](FileFacts& f) { f.isUserImmutable = true; }, E::lockedOrImmutable},
        {"system flag unknown", [](FileFacts& f) { f.isSystemImmutable.reset(); }, E::unknown},
        {"append only", [](FileFacts& f) { f.isSystemImmutable = true, f.volumeIsLocal = false; },
         E::lockedOrImmutable},
        {"a network volume", [](FileFacts& f) { f.volumeIsLocal = false; }, E::externalOrNetwork},
        {"an external volume", [](FileFacts& f) { f.volumeIsInternal = false; }, E::externalOrNetwork},
        {"a removable volume, read-only too",
         [](FileFacts& f) { f.volumeIsRemovable = true, f.volumeIsReadOnly = true; }, E::externalOrNetwork},
        {"an ejectable volume", [](FileFacts& f) { f.volumeIsEjectable = true; }, E::externalOrNetwork},
        {"locality unknown", [](FileFacts& f) { f.volumeIsLocal.reset(); }, E::externalOrNetwork},
        {"removability unknown", [](FileFacts& f) { f.volumeIsRemovable.reset(); }, E::externalOrNetwork},
        {"not writable", [](FileFacts& f) { f.isWritable = false; }, E::readOnly},
        {"a read-only volume", [](FileFacts& f) { f.volumeIsReadOnly = true; }, E::readOnly},
        {"writability unknown", [](FileFacts& f) { f.isWritable.reset(); }, E::readOnly},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileFacts facts = plainFile();
        c.change(facts);
        EXPECT_EQ(finderTrashItemEligibility(facts, c.fileLocation), c.expected);
    }
}

TEST(FinderTrashEligibilityDecision, NamesAreTheCaseNames)
{
    for (const E value : {E::supportedRegularItem, E::multipleSelection, E::volume, E::alias, E::lockedOrImmutable,
                          E::externalOrNetwork, E::readOnly, E::unknown}) {
        EXPECT_EQ(finderTrashItemEligibilityFromName(finderTrashItemEligibilityName(value)), value);
    }
    EXPECT_EQ(finderTrashItemEligibilityName(E::lockedOrImmutable), QStringLiteral("lockedOrImmutable"));
    EXPECT_FALSE(finderTrashItemEligibilityFromName(QStringLiteral("locked")));
}

// A file manager window listing the files of a temporary folder (one row each, the first
// selected) and a panel showing the Trash, with an icon inside it.
struct TrashDesktop {
    TrashDesktop()
    {
        files->setFileManager(filesPid);
        files->setTrashHolder(panelPid);
        const AccessibilityElement application = ax->addApplication(filesPid, QStringLiteral("Files"));
        const AccessibilityElement window = ax->addElement(application, axRole::window);
        list = ax->addElement(window, QStringLiteral("AXList"));
        for (const char* name : {"report.txt", "notes.txt"}) {
            const QString path = folder.filePath(QString::fromLatin1(name));
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            rows.push_back(ax->addElement(list, axRole::row, {{axAttribute::selected, rows.empty()}}));
            files->setItemPath(rows.back(), path);
        }
        select({rows[0]});

        const AccessibilityElement panel = ax->addApplication(panelPid, QStringLiteral("Panel"));
        trash = ax->addElement(panel, QStringLiteral("AXDockItem"));
        trashIcon = ax->addElement(trash, axRole::image);
        files->addTrashTarget(trash);
        panelClock = ax->addElement(panel, QStringLiteral("AXDockItem"));

        const AccessibilityElement editor = ax->addApplication(editorPid, QStringLiteral("Editor"));
        editorRow = ax->addElement(ax->addElement(editor, axRole::window), axRole::row, {{axAttribute::selected, true}});
        files->setItemPath(editorRow, folder.filePath(QStringLiteral("report.txt")));

        monitor = makeMonitor(files);
    }

    std::shared_ptr<FinderTrashMonitor> makeMonitor(std::shared_ptr<platform::FileManagerItems> seam)
    {
        auto made = FinderTrashMonitor::create(client, std::move(seam),
                                               FinderTrashMonitor::Execution::onScheduler(scheduler));
        made->setOnSessionEnded([this](const FinderTrashDragOutcome& outcome) { outcomes.push_back(outcome); });
        made->setOnEvent([this](const shortcuts::CoachingEvent&) { ++events; });
        return made;
    }

    void select(const AccessibilityElementList& selection)
    {
        ax->setAttribute(list, selectedChildren, selection);
    }
    void setPath(const QString& path) { files->setItemPath(rows[0], path); }
    void sample(Phase phase, QPointF at, const std::optional<AccessibilityElement>& element = {},
                platform::InputModifiers modifiers = {})
    {
        monitor->handle(PointerSample{phase, at, modifiers, 0}, element);
    }
    // Press on the first row, drag 40 points to the right, release on `target`.
    void drag(const std::optional<AccessibilityElement>& target, platform::InputModifiers duringDrag = {})
    {
        sample(Phase::down, {100, 100}, rows[0]);
        sample(Phase::dragged, {120, 100}, std::nullopt, duringDrag);
        sample(Phase::dragged, {140, 100});
        sample(Phase::up, {140, 100}, target);
    }

    QTemporaryDir folder;
    std::shared_ptr<platform::SimulatedAccessibility> ax = std::make_shared<platform::SimulatedAccessibility>();
    std::shared_ptr<platform::SimulatedFileManagerItems> files = std::make_shared<platform::SimulatedFileManagerItems>();
    foundation::AccessibilityClient client{ax, 0.25f, false, nullptr, 1};
    support::ManualScheduler scheduler;
    std::shared_ptr<FinderTrashMonitor> monitor;
    AccessibilityElement list, trash, trashIcon, panelClock, editorRow;
    std::vector<AccessibilityElement> rows;
    std::vector<FinderTrashDragOutcome> outcomes;
    int events = 0;
};

TEST(FinderTrashMonitor, APressFollowsOnlyASingleSelectedItemThatCanGoToTheTrash)
{
    struct Case {
        const char* name;
        std::function<void(TrashDesktop&)> arrange;
        E eligibility;
    };
    const Case cases[] = {
        {"a regular file", [](TrashDesktop&) {}, E::supportedRegularItem},
        {"a folder",
         [](TrashDesktop& d) {
             const QString path = d.folder.filePath(QStringLiteral("Photos"));
             QDir().mkdir(path);
             d.setPath(path);
         },
         E::supportedRegularItem},
        {"two selected", [](TrashDesktop& d) { d.select({d.rows[0], d.rows[1]}); }, E::multipleSelection},
        {"another item selected", [](TrashDesktop& d) { d.select({d.rows[1]}); }, E::unknown},
        {"nothing selected", [](TrashDesktop& d) { d.select({}); }, E::unknown},
        {"the item says it is not selected",
         [](TrashDesktop& d) { d.ax->setAttribute(d.rows[0], axAttribute::selected, false); }, E::unknown},
        {"no selection anywhere above",
         [](TrashDesktop& d) { d.ax->setAttributeError(d.list, selectedChildren, platform::AccessibilityError::attributeUnsupported); },
         E::unknown},
        {"a symbolic link",
         [](TrashDesktop& d) {
             const QString link = d.folder.filePath(QStringLiteral("report link"));
             QFile::link(d.folder.filePath(QStringLiteral("report.txt")), link);
             d.setPath(link);
         },
         E::alias},
        {"a volume", [](TrashDesktop& d) { d.setPath(QStringLiteral("/")); }, E::volume},
        {"a file that is gone", [](TrashDesktop& d) { d.setPath(d.folder.filePath(QStringLiteral("gone"))); },
         E::unknown},
        {"a location that is no file", [](TrashDesktop& d) { d.setPath(QStringLiteral("https://example.org/a")); },
         E::unknown},
        {"a file location given as a URL",
         [](TrashDesktop& d) {
             d.setPath(QUrl::fromLocalFile(d.folder.filePath(QStringLiteral("notes.txt"))).toString());
         },
         E::supportedRegularItem},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrashDesktop desktop;
        c.arrange(desktop);
        EXPECT_EQ(desktop.monitor->eligibility(desktop.rows[0]), c.eligibility);
        desktop.sample(Phase::down, {100, 100}, desktop.rows[0]);
        ASSERT_EQ(desktop.monitor->session() != nullptr, c.eligibility == E::supportedRegularItem);
        if (const auto& session = desktop.monitor->session()) {
            EXPECT_EQ(session->source, desktop.rows[0]);
            EXPECT_EQ(session->parent, desktop.list);
            EXPECT_EQ(session->pointerDown, QPointF(100, 100));
            EXPECT_EQ(session->maximumTravel, 0);
        }
    }
}

TEST(FinderTrashMonitor, AnImmutableOrAppendOnlyFileIsNotFollowed)
{
    for (const int flag : {FS_IMMUTABLE_FL, FS_APPEND_FL}) {
        TrashDesktop desktop;
        const QString path = desktop.folder.filePath(QStringLiteral("report.txt"));
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        int flags = 0;
        const bool set = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags |= flag, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
        if (!set) {
            ::close(fd);
            GTEST_SKIP() << "this process may not set inode flags here";
        }
        EXPECT_EQ(desktop.monitor->eligibility(desktop.rows[0]), E::lockedOrImmutable);
        desktop.sample(Phase::down, {100, 100}, desktop.rows[0]);
        EXPECT_FALSE(desktop.monitor->session());
        flags &= ~flag;
        ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        ::close(fd);
    }
}

TEST(FinderTrashMonitor, APressElsewhereOpensNoSession)
{
    struct Case {
        const char* name;
        std::function<void(TrashDesktop&)> press;
    };
    const Case cases[] = {
        {"with Ctrl", [](TrashDesktop& d) { d.sample(Phase::down, {}, d.rows[0], InputModifier::command); }},
        {"with Shift", [](TrashDesktop& d) { d.sample(Phase::down, {}, d.rows[0], InputModifier::shift); }},
        {"with Alt", [](TrashDesktop& d) { d.sample(Phase::down, {}, d.rows[0], InputModifier::option); }},
        {"with caps lock", [](TrashDesktop& d) { d.sample(Phase::down, {}, d.rows[0], InputModifier::capsLock); }},
        {"over nothing readable", [](TrashDesktop& d) { d.sample(Phase::down, {}, std::nullopt); }},
        {"in another application", [](TrashDesktop& d) { d.sample(Phase::down, {}, d.editorRow); }},
        {"on the list, not an item", [](TrashDesktop& d) { d.sample(Phase::down, {}, d.list); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrashDesktop desktop;
        desktop.sample(Phase::down, {}, desktop.rows[0]);
        ASSERT_TRUE(desktop.monitor->session());
        c.press(desktop); // a new press drops the session before it is examined
        EXPECT_FALSE(desktop.monitor->session());
    }
    // An image or a cell is an item too.
    for (const QString& role : {axRole::image, axRole::cell}) {
        TrashDesktop desktop;
        desktop.ax->setAttribute(desktop.rows[0], axAttribute::role, role);
        desktop.sample(Phase::down, {}, desktop.rows[0]);
        EXPECT_TRUE(desktop.monitor->session()) << role.toStdString();
    }
}

TEST(FinderTrashMonitor, TheSessionEndsWithWhatTheDragDid)
{
    struct Case {
        const char* name;
        std::function<void(TrashDesktop&)> act;
        FinderTrashDragOutcome expected;
    };
    FinderTrashDragOutcome trashed;
    trashed.overTrash = true;
    trashed.travelled = true;
    trashed.sourcePresence = FinderTrashSourcePresence::gone;
    auto with = [trashed](auto change) {
        FinderTrashDragOutcome o = trashed;
        change(o);
        return o;
    };
    const auto removeRow = [](TrashDesktop& d) {
        d.ax->setAttribute(d.list, axAttribute::children, AccessibilityElementList{d.rows[1]});
    };
    const Case cases[] = {
        {"onto the Trash, the item leaves", [&](TrashDesktop& d) { d.drag(d.trash); removeRow(d); }, trashed},
        {"onto the Trash's icon", [&](TrashDesktop& d) { d.drag(d.trashIcon); removeRow(d); }, trashed},
        {"onto the Trash, the item stays", [](TrashDesktop& d) { d.drag(d.trash); },
         with([](auto& o) { o.sourcePresence = FinderTrashSourcePresence::present; })},
        {"onto another panel item", [&](TrashDesktop& d) { d.drag(d.panelClock); removeRow(d); },
         with([](auto& o) { o.overTrash = false; })},
        {"onto nothing readable", [&](TrashDesktop& d) { d.drag(std::nullopt); removeRow(d); },
         with([](auto& o) { o.overTrash = false; })},
        {"a modifier during the drag",
         [&](TrashDesktop& d) { d.drag(d.trash, InputModifier::option); removeRow(d); },
         with([](auto& o) { o.modifiersPresent = true; })},
        {"a modifier at the release",
         [&](TrashDesktop& d) {
             d.sample(Phase::down, {100, 100}, d.rows[0]);
             d.sample(Phase::dragged, {140, 100});
             d.sample(Phase::up, {140, 100}, d.trash, InputModifier::shift);
             removeRow(d);
         },
         with([](auto& o) { o.modifiersPresent = true; })},
        {"travel just under 8 points",
         [&](TrashDesktop& d) {
             d.sample(Phase::down, {100, 100}, d.rows[0]);
             d.sample(Phase::dragged, {104, 106.92}); // 7.99 points away
             d.sample(Phase::up, {100, 100}, d.trash);
             removeRow(d);
         },
         with([](auto& o) { o.travelled = false; })},
        {"travel of 8 points, then back",
         [&](TrashDesktop& d) {
             d.sample(Phase::down, {100, 100}, d.rows[0]);
             d.sample(Phase::dragged, {100, 108});
             d.sample(Phase::up, {100, 100}, d.trash);
             removeRow(d);
         },
         trashed},
        {"the folder cannot be read",
         [](TrashDesktop& d) {
             d.drag(d.trash);
             d.ax->setAttributeError(d.list, axAttribute::children, platform::AccessibilityError::failure);
         },
         with([](auto& o) { o.sourcePresence = FinderTrashSourcePresence::unknown; })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrashDesktop desktop;
        c.act(desktop);
        desktop.scheduler.advance(449ms);
        EXPECT_TRUE(desktop.outcomes.empty());
        EXPECT_TRUE(desktop.monitor->session()) << "the session stays open until it ends";
        desktop.scheduler.advance(1ms);
        ASSERT_EQ(desktop.outcomes.size(), 1u);
        EXPECT_EQ(desktop.outcomes[0], c.expected);
        EXPECT_FALSE(desktop.monitor->session());
        desktop.scheduler.advance(1s);
        EXPECT_EQ(desktop.events, 0) << "a drag to the Trash is not coached";
    }
}

TEST(FinderTrashMonitor, ANewPressOrACancellationLeavesTheEarlierEndUndone)
{
    TrashDesktop desktop;
    desktop.drag(desktop.trash);
    desktop.scheduler.advance(200ms);
    desktop.sample(Phase::down, {100, 100}, desktop.rows[0]); // the second press, 0.2 s later
    const auto second = desktop.monitor->session();
    ASSERT_TRUE(second);
    desktop.scheduler.advance(300ms);
    EXPECT_TRUE(desktop.outcomes.empty());
    EXPECT_EQ(desktop.monitor->session(), second);

    desktop.sample(Phase::up, {100, 100}, desktop.trash);
    desktop.sample(Phase::cancelled, {});
    desktop.scheduler.advance(1s);
    EXPECT_TRUE(desktop.outcomes.empty());
    EXPECT_FALSE(desktop.monitor->session());

    desktop.drag(desktop.trash);
    desktop.monitor->reset();
    desktop.scheduler.advance(1s);
    EXPECT_TRUE(desktop.outcomes.empty());
}

TEST(FinderTrashMonitor, TheDesktopsFileManagerSeamFollowsNothing)
{
    TrashDesktop desktop;
    desktop.monitor = desktop.makeMonitor(std::make_shared<platform::DesktopFileManagerItems>());
    desktop.drag(desktop.trash);
    EXPECT_FALSE(desktop.monitor->session());
    EXPECT_EQ(desktop.monitor->eligibility(desktop.rows[0]), E::unknown);
    EXPECT_FALSE(desktop.monitor->isDockTrashItem(desktop.trash));
    desktop.scheduler.advance(1s);
    EXPECT_TRUE(desktop.outcomes.empty());
}

} // namespace
} // namespace vl::coach
