// The simulated application catalogue: ordered by name, announces changes, launches only what
// it lists.
#include "platform/applications/simulated_application_catalog.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using vl::platform::ApplicationCatalog;
using vl::platform::ApplicationEntry;
using vl::platform::SimulatedApplicationCatalog;

namespace {

ApplicationEntry entry(const char* id, const char* name)
{
    ApplicationEntry result;
    result.desktopId = QString::fromUtf8(id);
    result.name = QString::fromUtf8(name);
    return result;
}

TEST(SimulatedApplicationCatalogTest, ListsByNameAndLaunchesOnlyListedEntries)
{
    SimulatedApplicationCatalog catalog;
    QSignalSpy changes(&catalog, &ApplicationCatalog::applicationsChanged);
    catalog.setApplications({entry("b.desktop", "editor"), entry("a.desktop", "Calendar"), entry("c.desktop", "Editor")});

    ASSERT_EQ(changes.size(), 1);
    QStringList ids;
    for (const auto& application : catalog.applications())
        ids.append(application.desktopId);
    EXPECT_EQ(ids, (QStringList{QStringLiteral("a.desktop"), QStringLiteral("b.desktop"), QStringLiteral("c.desktop")}));

    EXPECT_TRUE(catalog.launch(QStringLiteral("b.desktop")));
    EXPECT_FALSE(catalog.launch(QStringLiteral("missing.desktop")));
    catalog.setLaunchSucceeds(false);
    EXPECT_FALSE(catalog.launch(QStringLiteral("a.desktop")));
    EXPECT_EQ(catalog.launched(), QStringList{QStringLiteral("b.desktop")});
}

} // namespace
