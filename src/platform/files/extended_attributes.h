#pragma once

// User extended attributes of files, never following a final link. Volumes that refuse them
// (vfat) answer ENOTSUP; callers treat that as "no attribute".
#include <QByteArray>
#include <QString>

#include <optional>

namespace vl::platform {

// The attribute's value, or none when it is absent or cannot be read.
std::optional<QByteArray> extendedAttribute(const QString& path, const QString& name);
bool hasExtendedAttribute(const QString& path, const QString& name);
// 0 or the system error number.
int setExtendedAttribute(const QString& path, const QString& name, const QByteArray& value);
int removeExtendedAttribute(const QString& path, const QString& name);

} // namespace vl::platform
