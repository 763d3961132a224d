#include "capabilities/screengrabs/composition/screengrabs_assembly.h"
#include "capabilities/screengrabs/screen_grabs_descriptor.h"
#include "capabilities/screengrabs/screengrabs_shortcuts.h"
#include "capabilities/screengrabs/tab/screengrabs_tab_content.h"
#include "core/capability_catalog.h"
#include "core/capability_fixture.h"
#include "platform/user_defaults.h"
#include "support/manual_scheduler.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vl::screengrabs {
namespace {

class ModuleTabTestBindings final : public app::ShortcutBindingsReading {
public:
    std::map<QString, core::ShortcutBinding> stored;
    std::map<QString, core::ShortcutBinding> capabilityShortcuts() const override { return stored; }
    std::map<QString, core::ShortcutBinding> windowShortcuts() const override { return {}; }
};

core::ShortcutBinding moduleTabTestBinding(quint32 key, const QString& name)
{
    core::ShortcutBinding binding;
    binding.keyCode = key;
    binding.modifiers = core::ShortcutBinding::commandMask | core::ShortcutBinding::shiftMask;
    binding.displayName = name;
    return binding;
}

TEST(ScreengrabsShortcutsTest, BoundShortcutsInTheirOrderOnlyWhenStored)
{
    ModuleTabTestBindings bindings;
    EXPECT_TRUE(boundScreengrabsShortcuts(&bindings, true).empty());
    EXPECT_TRUE(boundScreengrabsShortcuts(nullptr, true).empty());
    const auto area = moduleTabTestBinding(21, "⇧⌘4");
    bindings.stored["screenshotArea"] = area;
    EXPECT_EQ(boundScreengrabsShortcuts(&bindings, false), std::vector<core::ShortcutBinding>{area});
    const auto screen = moduleTabTestBinding(20, "⇧⌘3");
    const auto record = moduleTabTestBinding(23, "⇧⌘5");
    bindings.stored["screenshotScreen"] = screen;
    bindings.stored["screencast"] = record;
    bindings.stored["screenshotScreenAndEdit"] = screen; // the same keys twice stay twice
    EXPECT_EQ(boundScreengrabsShortcuts(&bindings, false), (std::vector<core::ShortcutBinding>{screen, screen, area}));
    EXPECT_EQ(boundScreengrabsShortcuts(&bindings, true),
              (std::vector<core::ShortcutBinding>{screen, screen, area, record}));
    EXPECT_EQ(screenshotShortcuts(),
              (std::vector<core::CapabilityShortcut>{core::CapabilityShortcut::screenshotScreen,
                                                     core::CapabilityShortcut::screenshotScreenAndEdit,
                                                     core::CapabilityShortcut::screenshotAreaAndEdit}));
}

class ScreengrabsModuleTabTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto descriptors = vl::test::fixtureDescriptors();
        for (auto& descriptor : descriptors) {
            if (descriptor.capability == core::Capability::screenshotTools)
                descriptor = screenGrabsDescriptor();
        }
        core::CapabilityCatalog::resetForTesting();
        core::CapabilityCatalog::registerDescriptors(descriptors);
        ScreengrabsAssembly assembly;
        assembly.defaults = &defaults;
        assembly.scheduler = &scheduler;
        assembly.screenshotsFolder = dir.filePath("screengrabs/screenshots");
        assembly.isStoredOn = [this] { return on; };
        module = assembleScreengrabsModule(std::move(assembly));
    }

    QTemporaryDir dir;
    platform::UserDefaults defaults{dir.filePath("defaults.json")};
    support::ManualScheduler scheduler;
    bool on = true;
    std::unique_ptr<ScreengrabsModule> module;
};

TEST_F(ScreengrabsModuleTabTest, TheModuleHandsOutItsTabOverItsIndex)
{
    auto* tab = dynamic_cast<ScreengrabsTabContent*>(module->tabContent());
    ASSERT_TRUE(tab);
    EXPECT_EQ(tab->tab().rawValue, "screenshots");
    EXPECT_EQ(tab->rowCount({}), 0);
    QImage image(30, 20, QImage::Format_RGB32);
    image.fill(Qt::red);
    image.save(dir.filePath("picked.png"));
    ASSERT_TRUE(module->screenshots().add(dir.filePath("picked.png")));
    EXPECT_EQ(tab->rowCount({}), 1);
    on = false;
    EXPECT_EQ(tab->items({}).kind, ScreengrabsListing::Kind::turnedOff);

    // The empty text names the bound area shortcut as Linux writes it.
    ModuleTabTestBindings bindings;
    bindings.stored["screenshotArea"] = moduleTabTestBinding(21, "⇧⌘4");
    app::CapabilityContext context;
    context.bindings = &bindings;
    module->apply(context);
    EXPECT_EQ(tab->emptyText({}), "Take a screenshot with Super+Shift+4 and it appears here");
}

TEST_F(ScreengrabsModuleTabTest, ACopyOfAnIndexedScreenshotOpensTheIndexedOneAsAScreenshot)
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkMagenta);
    image.save(dir.filePath("shot.png"));
    const auto indexed = module->screenshots().add(dir.filePath("shot.png"));
    ASSERT_TRUE(indexed);
    QDir().mkpath(dir.filePath("Pictures"));
    ASSERT_TRUE(QFile::copy(indexed->path, dir.filePath("Pictures/copy.png")));
    const app::CapabilityContext context;
    EXPECT_TRUE(module->openFiles(QUrl::fromLocalFile(dir.filePath("Pictures/copy.png")), context));
    ASSERT_TRUE(module->editor().editing());
    EXPECT_EQ(module->editor().editing()->file, indexed->path);
    EXPECT_TRUE(module->editor().editing()->isScreenshot);
    module->turnOff(context);
}

} // namespace
} // namespace vl::screengrabs
