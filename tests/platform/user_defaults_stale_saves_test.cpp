// Saves of a domain killed mid-way leave hidden temporary files beside it: a later save sweeps
// those old enough that no save of this moment can own them, not only the next start.
#include "platform/user_defaults.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace user_defaults_stale_saves {

TEST(UserDefaultsStaleSavesTest, ASaveSweepsWhatKilledSavesLeft)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("app.json"));
    vl::platform::UserDefaults defaults(path);
    defaults.set(QStringLiteral("sync.state"), vl::platform::DefaultsValue(QByteArray("position 1")));
    ASSERT_TRUE(defaults.synchronize());
    struct Case {
        const char* name;
        qint64 ageSeconds;
        bool swept;
    };
    const Case cases[] = {
        {".app.json.0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0.tmp", 3600, true},
        {".app.json.1F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0.tmp", 120, true},
        {".app.json.2F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0.tmp", 0, false},
        {".other.json.3F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0.tmp", 3600, false},
    };
    // Left while the program runs (a save of another run of it that was killed).
    for (const Case& c : cases) {
        QFile file(folder.filePath(QString::fromLatin1(c.name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{");
        ASSERT_TRUE(file.flush());
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-c.ageSeconds),
                                     QFileDevice::FileModificationTime));
    }
    defaults.set(QStringLiteral("sync.state"), vl::platform::DefaultsValue(QByteArray("position 2")));
    ASSERT_TRUE(defaults.synchronize());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QFileInfo::exists(folder.filePath(QString::fromLatin1(c.name))), !c.swept);
    }
}

} // namespace user_defaults_stale_saves
