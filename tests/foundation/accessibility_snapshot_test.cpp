#include "foundation/accessibility_snapshotter.h"
#include "platform/accessibility/accessibility_names.h"
#include "platform/accessibility/simulated_accessibility.h"
#include "support/coding.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

using vl::core::AXShortcutEvidence;
using vl::foundation::AccessibilityClient;
using vl::foundation::AccessibilitySnapshot;
using vl::foundation::AccessibilitySnapshotter;
using vl::foundation::AXFrameSnapshot;
using vl::foundation::AXNodeSnapshot;
using vl::foundation::SnapshotApplication;
using vl::platform::AccessibilityElement;
using vl::platform::SimulatedAccessibility;
namespace axAttribute = vl::platform::axAttribute;
namespace axRole = vl::platform::axRole;
namespace axSubrole = vl::platform::axSubrole;

namespace {

// Above the highest process id Linux ever gives (4,194,304): never this test program's own, which the
// client refuses to ask.
constexpr qint32 kEditor = 5005151;

class AccessibilitySnapshotTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        app = sim->addApplication(kEditor, QStringLiteral("Editor"));
        window = sim->addElement(app, axRole::window, {{axAttribute::title, QStringLiteral("Notes")}});
        toolbar = sim->addElement(window, axRole::toolbar);
        button = sim->addElement(toolbar, axRole::button,
                                 {{axAttribute::title, QStringLiteral("Bold")},
                                  {axAttribute::description, QStringLiteral("Make bold")},
                                  {axAttribute::identifier, QStringLiteral("format.bold")},
                                  {axAttribute::enabled, true}});
        sim->setFrame(button, QRectF(10, 20, 30, 40));
        sim->setActions(button, {QStringLiteral("AXShowMenu"), QStringLiteral("AXPress"), QStringLiteral("AXCancel")});
    }

    AccessibilityClient client() const { return AccessibilityClient(sim, 0.25f, false); }
    AccessibilitySnapshotter snapshotter(AccessibilitySnapshotter::ApplicationLookup lookup = {}) const
    {
        return AccessibilitySnapshotter(client(), std::move(lookup));
    }

    std::shared_ptr<SimulatedAccessibility> sim = std::make_shared<SimulatedAccessibility>();
    AccessibilityElement app, window, toolbar, button;
};

TEST_F(AccessibilitySnapshotTest, SnapshotsTheElementAndItsAncestorsUpToTheApplication)
{
    auto lookup = [](qint32 pid) -> std::optional<SnapshotApplication> {
        if (pid != kEditor)
            return std::nullopt;
        return SnapshotApplication{QStringLiteral("org.example.editor"), QStringLiteral("2.4"), QStringLiteral("Editor")};
    };
    const auto snapshot = snapshotter(lookup).snapshot(button);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->pid, kEditor);
    EXPECT_EQ(snapshot->bundleIdentifier, QStringLiteral("org.example.editor"));
    EXPECT_EQ(snapshot->applicationVersion, QStringLiteral("2.4"));
    EXPECT_EQ(snapshot->applicationName, QStringLiteral("Editor"));

    const AXNodeSnapshot& hit = snapshot->hit;
    EXPECT_EQ(hit.token, button.token());
    EXPECT_EQ(hit.role, axRole::button);
    EXPECT_EQ(hit.subrole, std::nullopt);
    EXPECT_EQ(hit.title, QStringLiteral("Bold"));
    EXPECT_EQ(hit.elementDescription, QStringLiteral("Make bold"));
    EXPECT_EQ(hit.identifier, QStringLiteral("format.bold"));
    EXPECT_EQ(hit.enabled, true);
    EXPECT_EQ(hit.selected, std::nullopt);
    EXPECT_EQ(hit.value, std::nullopt);
    EXPECT_EQ(hit.frame, (AXFrameSnapshot{10, 20, 30, 40}));
    // Sorted whatever order the application reports.
    EXPECT_EQ(hit.actions, QStringList({"AXCancel", "AXPress", "AXShowMenu"}));
    EXPECT_EQ(hit.menuShortcutEvidence, AXShortcutEvidence{});
    EXPECT_EQ(hit.menuShortcut, std::nullopt);

    ASSERT_EQ(snapshot->ancestors.size(), 3u);
    EXPECT_EQ(snapshot->ancestors[0].role, axRole::toolbar);
    EXPECT_EQ(snapshot->ancestors[1].title, QStringLiteral("Notes"));
    EXPECT_EQ(snapshot->ancestors[2].role, axRole::application);
    EXPECT_EQ(snapshot->ancestors[2].token, app.token());
}

TEST_F(AccessibilitySnapshotTest, WithoutARunningApplicationTheNameIsCurrentApp)
{
    for (const auto& lookup : std::vector<AccessibilitySnapshotter::ApplicationLookup>{
             {}, [](qint32) { return std::optional<SnapshotApplication>{}; },
             [](qint32) { return std::optional<SnapshotApplication>(SnapshotApplication{QStringLiteral("id"), {}, {}}); }}) {
        const auto snapshot = snapshotter(lookup).snapshot(button);
        ASSERT_TRUE(snapshot);
        EXPECT_EQ(snapshot->applicationName, QStringLiteral("Current app"));
        EXPECT_EQ(snapshot->applicationVersion, std::nullopt);
    }
}

TEST_F(AccessibilitySnapshotTest, NoSnapshotWithoutAProcessId)
{
    sim->setProcessIdReadable(button, false);
    EXPECT_EQ(snapshotter().snapshot(button), std::nullopt);
    EXPECT_EQ(sim->requestCount(), 0);
}

TEST_F(AccessibilitySnapshotTest, TheApplicationElementItselfHasNoAncestors)
{
    const auto snapshot = snapshotter().snapshot(app);
    ASSERT_TRUE(snapshot);
    EXPECT_TRUE(snapshot->ancestors.empty());
    EXPECT_EQ(snapshot->hit.role, axRole::application);
}

TEST_F(AccessibilitySnapshotTest, AWalkWithoutTheApplicationStopsAfterEightAncestorsWithin143Requests)
{
    sim->setAttribute(app, axAttribute::role, axRole::group); // no application on the way up
    AccessibilityElement deepest = app;
    for (int i = 0; i < 12; ++i)
        deepest = sim->addElement(deepest, axRole::group, {{axAttribute::title, QString::number(i)}});
    sim->resetRequests();

    const auto snapshot = snapshotter().snapshot(deepest);
    ASSERT_TRUE(snapshot);
    ASSERT_EQ(snapshot->ancestors.size(), 8u);
    EXPECT_EQ(snapshot->ancestors.front().title, QStringLiteral("10"));
    EXPECT_EQ(snapshot->ancestors.back().title, QStringLiteral("3"));
    // Fifteen requests per node, one per step up: the most a snapshot costs.
    EXPECT_EQ(sim->requestCount(), 143);
}

TEST_F(AccessibilitySnapshotTest, TheWalkStopsWhereTheParentIsMissingOrNotAnElement)
{
    sim->setAttribute(toolbar, axAttribute::parent, QStringLiteral("not an element"));
    auto snapshot = snapshotter().snapshot(button);
    ASSERT_TRUE(snapshot);
    ASSERT_EQ(snapshot->ancestors.size(), 1u);
    EXPECT_EQ(snapshot->ancestors[0].role, axRole::toolbar);

    sim->hideAttribute(toolbar, axAttribute::parent);
    snapshot = snapshotter().snapshot(button);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->ancestors.size(), 1u);
}

TEST_F(AccessibilitySnapshotTest, AnApplicationTheClientSkipsGivesABareNode)
{
    sim->setUnresponsive(kEditor, true);
    const auto snapshot = snapshotter().snapshot(button);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->hit, (AXNodeSnapshot{.token = button.token(), .menuShortcutEvidence = AXShortcutEvidence{}}));
    EXPECT_TRUE(snapshot->ancestors.empty());
    // The first request timed out; nothing else was sent.
    EXPECT_EQ(sim->requestCount(), 1);
}

TEST_F(AccessibilitySnapshotTest, ACheckBoxWithANumberValueIsSelected)
{
    const auto checkBox = sim->addElement(toolbar, axRole::checkBox, {{axAttribute::value, 1}});
    AXNodeSnapshot node = snapshotter().node(checkBox);
    EXPECT_EQ(node.selected, true);
    EXPECT_EQ(node.value, QStringLiteral("1"));

    // "AXSelected" wins over the value when it is a boolean.
    sim->setAttribute(checkBox, axAttribute::selected, false);
    node = snapshotter().node(checkBox);
    EXPECT_EQ(node.selected, false);

    const auto slider = sim->addElement(toolbar, axRole::slider, {{axAttribute::value, 0.5}});
    node = snapshotter().node(slider);
    EXPECT_EQ(node.value, QStringLiteral("0.5"));
    EXPECT_EQ(node.selected, true);

    const auto field = sim->addElement(toolbar, axRole::textField, {{axAttribute::value, QStringLiteral("hello")}});
    node = snapshotter().node(field);
    EXPECT_EQ(node.value, QStringLiteral("hello"));
    EXPECT_EQ(node.selected, std::nullopt);
}

TEST_F(AccessibilitySnapshotTest, APasswordFieldsValueIsNeverAskedFor)
{
    const auto password = sim->addElement(toolbar, axRole::textField,
                                          {{axAttribute::subrole, axSubrole::secureTextField},
                                           {axAttribute::value, QStringLiteral("hunter2")}});
    sim->resetRequests();
    const AXNodeSnapshot node = snapshotter().node(password);
    EXPECT_EQ(node.value, std::nullopt);
    EXPECT_EQ(node.subrole, axSubrole::secureTextField);
    for (const auto& request : sim->requests())
        EXPECT_NE(request.name, axAttribute::value);
    EXPECT_FALSE(QString::fromUtf8(vl::support::encodeJson(node)).contains(QStringLiteral("hunter2")));
}

TEST_F(AccessibilitySnapshotTest, AFrameNeedsBothPositionAndSize)
{
    const auto label = sim->addElement(toolbar, axRole::staticText, {{axAttribute::position, QPointF(1, 2)}});
    EXPECT_EQ(snapshotter().node(label).frame, std::nullopt);
    sim->setAttribute(label, axAttribute::size, QPointF(3, 4)); // a size of the wrong shape
    EXPECT_EQ(snapshotter().node(label).frame, std::nullopt);
    sim->setAttribute(label, axAttribute::size, QSizeF(3, 4));
    EXPECT_EQ(snapshotter().node(label).frame, (AXFrameSnapshot{1, 2, 3, 4}));
}

TEST_F(AccessibilitySnapshotTest, AMenuItemCarriesItsShortcut)
{
    const auto menuItem = sim->addElement(window, axRole::menuItem,
                                          {{axAttribute::title, QStringLiteral("Find…")},
                                           {axAttribute::menuItemCmdChar, QStringLiteral("k")},
                                           {axAttribute::menuItemCmdModifiers, 1}});
    AXNodeSnapshot node = snapshotter().node(menuItem);
    EXPECT_EQ(node.menuShortcutEvidence, (AXShortcutEvidence{QStringLiteral("k"), 1, {}, {}}));
    EXPECT_EQ(node.menuShortcut, QStringLiteral("⇧⌘K"));

    // Evidence that contradicts itself gives no shortcut but is kept.
    sim->setAttribute(menuItem, axAttribute::menuItemCmdGlyph, 11);
    node = snapshotter().node(menuItem);
    EXPECT_EQ(node.menuShortcut, std::nullopt);
    EXPECT_EQ(node.menuShortcutEvidence->commandGlyph, 11);
}

// ---- JSON -----------------------------------------------------------------------------------------

TEST(AccessibilitySnapshotJson, ANodeWithoutOptionalFieldsHasOnlyTokenAndActions)
{
    const AXNodeSnapshot node{.token = QStringLiteral("6000c0001c0")};
    const QJsonObject object = vl::support::encode(node).toObject();
    EXPECT_EQ(object.keys(), QStringList({"actions", "token"}));
    EXPECT_EQ(vl::support::encodeJson(node), QByteArray(R"({"actions":[],"token":"6000c0001c0"})"));
    EXPECT_EQ(vl::support::decodeJson<AXNodeSnapshot>(R"({"token":"6000c0001c0","actions":[]})"), node);
}

TEST(AccessibilitySnapshotJson, ASnapshotRoundTripsFieldByField)
{
    AXNodeSnapshot hit{
        .token = QStringLiteral("abc"),
        .role = QStringLiteral("AXMenuItem"),
        .subrole = QStringLiteral("AXSubrole"),
        .title = QStringLiteral("Find"),
        .elementDescription = QStringLiteral("find text"),
        .identifier = QStringLiteral("find"),
        .value = QStringLiteral("1"),
        .selected = true,
        .enabled = false,
        .actions = {QStringLiteral("AXCancel"), QStringLiteral("AXPress")},
        .frame = AXFrameSnapshot{1.5, -2, 300, 20},
        .menuShortcut = QStringLiteral("⌘F"),
        .menuShortcutEvidence = AXShortcutEvidence{QStringLiteral("F"), 0, std::nullopt, 3},
    };
    const AccessibilitySnapshot snapshot{
        .pid = 77,
        .bundleIdentifier = QStringLiteral("org.example"),
        .applicationVersion = std::nullopt,
        .applicationName = QStringLiteral("Example"),
        .hit = hit,
        .ancestors = {AXNodeSnapshot{.token = QStringLiteral("1")}, AXNodeSnapshot{.token = QStringLiteral("2"), .role = QStringLiteral("AXApplication")}},
    };
    const QByteArray json = vl::support::encodeJson(snapshot);
    const QJsonObject object = QJsonDocument::fromJson(json).object();
    EXPECT_EQ(object.keys(), QStringList({"ancestors", "applicationName", "bundleIdentifier", "hit", "pid"}));
    EXPECT_EQ(object.value("hit").toObject().value("frame").toObject().value("x").toDouble(), 1.5);
    EXPECT_EQ(object.value("hit").toObject().value("menuShortcutEvidence").toObject().keys(),
              QStringList({"commandCharacter", "modifiers", "virtualKey"}));
    EXPECT_EQ(vl::support::decodeJson<AccessibilitySnapshot>(json), snapshot);

    // Any one field changed makes another value.
    AccessibilitySnapshot other = snapshot;
    other.hit.frame->height = 21;
    EXPECT_NE(other, snapshot);
}

TEST(AccessibilitySnapshotJson, RequiredMembersMustBePresent)
{
    using vl::support::DecodingError;
    struct Case {
        const char* json;
        const char* missing;
    };
    for (const Case& c : {Case{R"({"token":"1"})", "actions"}, Case{R"({"actions":[]})", "token"},
                          Case{R"({"pid":1,"hit":{"token":"1","actions":[]},"ancestors":[]})", "applicationName"},
                          Case{R"({"pid":1,"applicationName":"A","ancestors":[]})", "hit"}}) {
        SCOPED_TRACE(c.json);
        try {
            if (QByteArray(c.json).contains("pid"))
                vl::support::decodeJson<AccessibilitySnapshot>(c.json);
            else
                vl::support::decodeJson<AXNodeSnapshot>(c.json);
            ADD_FAILURE() << "decoded without " << c.missing;
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.category(), DecodingError::Category::keyNotFound);
            EXPECT_EQ(error.codingPath().last(), QString::fromUtf8(c.missing));
        }
    }
    EXPECT_THROW(vl::support::decodeJson<AXFrameSnapshot>(R"({"x":1,"y":2,"width":3})"), DecodingError);
}

} // namespace
