// The engine modules of the build: one opens at its first use and stays open, a missing one is
// none (asked once), and an engine's front plays through its module.
#include "platform/engines/engine_modules.h"
#include "platform/timers/event_sound.h"

#include <gtest/gtest.h>

#include <QFileInfo>

namespace {

using vl::platform::EngineModules;

TEST(EngineModulesTest, AModuleOpensAtItsFirstUseAndAMissingOneIsNone)
{
    EXPECT_EQ(EngineModules::table("no-such-engine"), nullptr);
    EXPECT_FALSE(EngineModules::isOpen("no-such-engine"));
    EXPECT_EQ(EngineModules::table("no-such-engine"), nullptr);

    // The recogniser's module, which nothing else here opens.
    ASSERT_TRUE(QFileInfo::exists(EngineModules::pathOf("speech"))) << EngineModules::pathOf("speech").toStdString();
    EXPECT_FALSE(EngineModules::isOpen("speech"));
    const void* table = EngineModules::table("speech");
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(EngineModules::isOpen("speech"));
    EXPECT_EQ(EngineModules::table("speech"), table);
}

TEST(EngineModulesTest, AFrontOpensItsModuleOnlyWhenUsed)
{
    // A sound the theme lacks plays nothing, through the module's backend.
    auto sound = vl::platform::makeSystemEventSound(QStringLiteral("vellumet-no-such-event"), QStringLiteral("Test"));
    sound->stop();
    EXPECT_FALSE(EngineModules::isOpen(vl::platform::SoundEngine::moduleName)) << "stopping what never played";
    EXPECT_FALSE(sound->play());
    EXPECT_TRUE(EngineModules::isOpen(vl::platform::SoundEngine::moduleName));
}

} // namespace
