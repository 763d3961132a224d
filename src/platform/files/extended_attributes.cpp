#include "platform/files/extended_attributes.h"

#include <QFile>

#include <cerrno>
#include <sys/xattr.h>

namespace vl::platform {

std::optional<QByteArray> extendedAttribute(const QString& path, const QString& name)
{
    const QByteArray file = QFile::encodeName(path);
    const QByteArray key = name.toUtf8();
    const ssize_t size = ::lgetxattr(file.constData(), key.constData(), nullptr, 0);
    if (size < 0)
        return std::nullopt;
    QByteArray value(int(size), '\0');
    const ssize_t read = ::lgetxattr(file.constData(), key.constData(), value.data(), size_t(value.size()));
    if (read < 0)
        return std::nullopt;
    value.truncate(int(read));
    return value;
}

bool hasExtendedAttribute(const QString& path, const QString& name)
{
    return ::lgetxattr(QFile::encodeName(path).constData(), name.toUtf8().constData(), nullptr, 0) >= 0;
}

int setExtendedAttribute(const QString& path, const QString& name, const QByteArray& value)
{
    return ::lsetxattr(QFile::encodeName(path).constData(), name.toUtf8().constData(), value.constData(),
                       size_t(value.size()), 0) == 0
               ? 0
               : errno;
}

int removeExtendedAttribute(const QString& path, const QString& name)
{
    return ::lremovexattr(QFile::encodeName(path).constData(), name.toUtf8().constData()) == 0 ? 0 : errno;
}

} // namespace vl::platform
