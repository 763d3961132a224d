#include "core/capability_catalog.h"
#include "core/plugin_links.h"

#include <gtest/gtest.h>

using namespace vl::core;

namespace {

CapabilityDescriptor titled(Capability capability, const char* title)
{
    CapabilityDescriptor descriptor;
    descriptor.capability = capability;
    descriptor.title = QString::fromUtf8(title);
    return descriptor;
}

class PluginLinksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CapabilityCatalog::resetForTesting();
        CapabilityCatalog::registerDescriptors({
            titled(Capability::quickSearch, "Quick Search"),
            titled(Capability::clipboardHistory, "Clipboard History"),
            titled(Capability::screenshotTools, "ScreenGrabs"),
            titled(Capability::keyboardShortcutter, "Shortcut Coach"),
            titled(Capability::timer, "Two  Spaces"),
            titled(Capability::translation, "Sound & Vision?"),
            titled(Capability::emojiPicker, "Émoji Picker"),
        });
    }
    void TearDown() override { CapabilityCatalog::resetForTesting(); }
};

} // namespace

TEST(PluginLinksRootTest, PluginsPageIsBuiltOnceWithoutATrailingSlash)
{
    EXPECT_EQ(PluginLinks::pluginsPage().toString(), QStringLiteral("https://vellumet.app/plugins"));
    EXPECT_EQ(&PluginLinks::pluginsPage(), &PluginLinks::pluginsPage());
}

TEST_F(PluginLinksTest, PageOfEachPluginIsItsLowerCasedHyphenatedTitle)
{
    const std::pair<Capability, const char*> cases[] = {
        {Capability::clipboardHistory, "https://vellumet.app/plugins/clipboard-history/"},
        {Capability::keyboardShortcutter, "https://vellumet.app/plugins/shortcut-coach/"},
        {Capability::screenshotTools, "https://vellumet.app/plugins/screengrabs/"},
        {Capability::timer, "https://vellumet.app/plugins/two--spaces/"},
    };
    for (const auto& [capability, url] : cases) {
        const QUrl page = PluginLinks::page(capability);
        EXPECT_TRUE(page.isValid());
        EXPECT_EQ(page.toString(QUrl::FullyEncoded), QString::fromUtf8(url));
    }
}

TEST_F(PluginLinksTest, OtherCharactersOfTheTitleStayInThePathSegment)
{
    const QUrl page = PluginLinks::page(Capability::translation);
    EXPECT_TRUE(page.isValid());
    EXPECT_FALSE(page.hasQuery());
    EXPECT_EQ(page.path(), QStringLiteral("/plugins/sound-&-vision?/"));
    EXPECT_EQ(PluginLinks::page(Capability::emojiPicker).path(), QStringLiteral("/plugins/émoji-picker/"));
}

TEST_F(PluginLinksTest, UnregisteredCapabilityStopsTheProcess)
{
    EXPECT_DEATH(PluginLinks::page(Capability::dictation), "");
}
