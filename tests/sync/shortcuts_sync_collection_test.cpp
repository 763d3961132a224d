#include "sync/shortcuts_sync_collection.h"

#include "core/capability_fixture.h"
#include "platform/user_defaults.h"
#include "shortcuts/shortcut_bindings.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vl::sync;
using vl::shortcuts::ShortcutOwner;

namespace {

class QuietReporter final : public vl::shortcuts::ShortcutDecodeReporting {
public:
    void report(vl::shortcuts::ShortcutDecodeStage, vl::shortcuts::ShortcutDecodeCategory) override {}
};

class ShortcutsSyncCollectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vl::test::registerFixtureCatalog();
        defaults = std::make_unique<vl::platform::UserDefaults>(dir.filePath(QStringLiteral("app.json")));
        bindings = std::make_unique<vl::shortcuts::ShortcutBindings>(*defaults, vl::core::PluginCompatibility{15}, reporter);
        collection = std::make_unique<ShortcutsSyncCollection>(*bindings);
    }

    QTemporaryDir dir;
    std::unique_ptr<vl::platform::UserDefaults> defaults;
    QuietReporter reporter;
    std::unique_ptr<vl::shortcuts::ShortcutBindings> bindings;
    std::unique_ptr<ShortcutsSyncCollection> collection;
};

} // namespace

TEST_F(ShortcutsSyncCollectionTest, EveryOwnerIsPresentAndBindingsRoundTrip)
{
    const ShortcutOwner owner = ShortcutOwner::capability(vl::core::CapabilityShortcut::clipboardHistory);
    bindings->setBinding(std::nullopt, owner);
    const auto values = collection->currentValues({});
    EXPECT_EQ(values.size(), ShortcutOwner::allOwners().size());
    ASSERT_TRUE(values.contains(owner.id()));
    EXPECT_TRUE(values.at(owner.id()).isNull());

    const vl::core::ShortcutBinding binding{9, vl::core::ShortcutBinding::commandMask | vl::core::ShortcutBinding::shiftMask,
                                            QStringLiteral("⌘⇧V")};
    collection->write({{owner.id(), SyncValue::encoding(binding)},
                       {QStringLiteral("capability.noSuchShortcut"), SyncValue::encoding(binding)}});
    EXPECT_EQ(bindings->binding(owner), binding);
    EXPECT_EQ(collection->currentValues({}).at(owner.id()), SyncValue::encoding(binding));

    // A value that is no binding is ignored; null removes the binding.
    collection->write({{owner.id(), SyncValue::string(QStringLiteral("garbage"))}});
    EXPECT_EQ(bindings->binding(owner), binding);
    collection->write({{owner.id(), SyncValue()}});
    EXPECT_FALSE(bindings->binding(owner));
    EXPECT_FALSE(collection->syncs(QStringLiteral("capability.noSuchShortcut")));
    EXPECT_TRUE(collection->syncs(owner.id()));
}
