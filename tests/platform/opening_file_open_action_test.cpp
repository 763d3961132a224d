// What opening a found item does: folders open, desktop entries and executables are only
// revealed, everything else opens with its default application.
#include "platform/opening/file_opening.h"

#include <gtest/gtest.h>

using vl::platform::FileOpenAction;
using vl::platform::fileOpenAction;

namespace {

TEST(FileOpenActionTest, NeverRunsWhatASearchFound)
{
    struct Case {
        bool isFolder;
        bool isDesktopEntry;
        bool isExecutable;
        FileOpenAction expected;
    };
    const Case cases[] = {
        {true, false, false, FileOpenAction::openFolder},
        {true, false, true, FileOpenAction::openFolder}, // folders carry the execute bit
        {false, false, false, FileOpenAction::openWithDefault},
        {false, true, false, FileOpenAction::reveal},
        {false, false, true, FileOpenAction::reveal},
        {false, true, true, FileOpenAction::reveal},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fileOpenAction(c.isFolder, c.isDesktopEntry, c.isExecutable), c.expected)
            << c.isFolder << c.isDesktopEntry << c.isExecutable;
}

} // namespace
