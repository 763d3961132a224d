#include "common/test_support.h"

#include <QFile>

namespace vl::test {

QString fixturePath(const QString& relative)
{
    return QStringLiteral(VL_FIXTURES_DIR_TEXT "/") + relative;
}

QByteArray readFixture(const QString& relative)
{
    QFile file(fixturePath(relative));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace vl::test
