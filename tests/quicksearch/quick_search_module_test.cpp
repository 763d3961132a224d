#include "core/capability_fixture.h"
#include "foundation/global_hot_key_registering.h"
#include "foundation/global_shortcut_coordinator.h"
#include "quicksearch/items/quick_search_hosting.h"
#include "quicksearch/quick_search_module.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace vl::quicksearch;
using vl::core::QuickSearchTab;
using vl::core::ShortcutBinding;

namespace {

class Backend final : public vl::foundation::GlobalHotKeyRegistering {
public:
    vl::foundation::GlobalHotKeyRegistrationScope registrationScope() const override
    {
        return vl::foundation::GlobalHotKeyRegistrationScope::systemWide;
    }
    void setHandler(Handler h) override { *handler = std::move(h); }
    bool registerHotKey(quint32 identifier, const ShortcutBinding& binding) override
    {
        (*registered)[identifier] = binding;
        return true;
    }
    void unregisterHotKey(quint32 identifier) override { registered->erase(identifier); }

    std::shared_ptr<std::map<quint32, ShortcutBinding>> registered = std::make_shared<std::map<quint32, ShortcutBinding>>();
    std::shared_ptr<Handler> handler = std::make_shared<Handler>();
};

class Bindings final : public vl::app::ShortcutBindingsReading {
public:
    std::map<QString, ShortcutBinding> capabilityShortcuts() const override { return map; }
    std::map<QString, ShortcutBinding> windowShortcuts() const override { return {}; }
    std::map<QString, ShortcutBinding> map;
};

class Palette final : public QObject, public QuickSearchHosting {
public:
    void open(const QuickSearchTab&) override {}
    void toggle(const QuickSearchTab& tab) override { toggled.push_back(tab); }
    bool isShowing(const QuickSearchTab& tab) const override { return showing == tab; }
    void closeIfShowing(const QuickSearchTab& tab) override
    {
        if (isShowing(tab))
            showing.reset();
    }
    void close() override {}
    void setHold(bool, const QUuid&) override {}
    std::vector<QuickSearchTab> toggled;
    std::optional<QuickSearchTab> showing;
};

} // namespace

TEST(QuickSearchModuleTest, RegistersTheHotKeyThatTogglesTheDefaultTab)
{
    vl::test::registerFixtureCatalog();
    auto backendOwned = std::make_unique<Backend>();
    auto registered = backendOwned->registered;
    auto handler = backendOwned->handler;
    vl::foundation::GlobalShortcutCoordinator coordinator(std::move(backendOwned));
    Bindings bindings;
    Palette palette;
    QuickSearchModule module({}, nullptr, [] { return QuickSearchTab{"clipboard"}; });
    EXPECT_EQ(module.descriptor().capability, vl::core::Capability::quickSearch);
    EXPECT_FALSE(module.presentation().hasSettingsPage());

    vl::app::CapabilityContext context;
    context.enabledCapabilities = {vl::core::Capability::quickSearch};
    context.bindings = &bindings;
    context.shortcuts = &coordinator;
    context.palette = &palette;

    // No binding stored: nothing registered.
    module.apply(context);
    EXPECT_TRUE(registered->empty());

    const ShortcutBinding superSpace{49, ShortcutBinding::commandMask, QStringLiteral("⌘ Space")};
    bindings.map[QStringLiteral("quickSearch")] = superSpace;
    module.apply(context);
    ASSERT_EQ(registered->size(), 1u);
    EXPECT_EQ(registered->begin()->second, superSpace);
    (*handler)(registered->begin()->first);
    QCoreApplication::processEvents();
    EXPECT_EQ(palette.toggled, std::vector<QuickSearchTab>{QuickSearchTab{"clipboard"}});

    // A new binding replaces the old one under the same name.
    const ShortcutBinding optionSpace{49, 0x800, QStringLiteral("⌥ Space")};
    bindings.map[QStringLiteral("quickSearch")] = optionSpace;
    module.apply(context);
    ASSERT_EQ(registered->size(), 1u);
    EXPECT_EQ(registered->begin()->second, optionSpace);

    // Off, or without a binding: removed.
    context.enabledCapabilities.clear();
    module.apply(context);
    EXPECT_TRUE(registered->empty());

    palette.showing = QuickSearchTab::search();
    module.turnOff(context);
    EXPECT_FALSE(palette.showing.has_value());
}
