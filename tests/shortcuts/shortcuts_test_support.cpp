#include "shortcuts/shortcuts_test_support.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace vl::test {

TemporaryDefaults::TemporaryDefaults()
    : m_defaults(std::make_unique<vl::platform::UserDefaults>(m_dir.filePath(QStringLiteral("app.vellumet.json")),
                                                              QStringLiteral("app.vellumet")))
{
    QObject::connect(m_defaults.get(), &vl::platform::UserDefaults::keyAssigned,
                     [this](const QString& key) { ++m_writes[key]; });
}

void TemporaryDefaults::storeJson(const QString& key, const char* json)
{
    m_defaults->set(key, QByteArray(json));
}

QJsonObject TemporaryDefaults::storedObject(const QString& key) const
{
    const auto data = m_defaults->data(key);
    if (!data)
        return {};
    return QJsonDocument::fromJson(*data).object();
}

vl::core::ShortcutBinding binding(quint32 keyCode, quint32 modifiers, const char* displayName)
{
    return vl::core::ShortcutBinding{keyCode, modifiers, QString::fromUtf8(displayName)};
}

} // namespace vl::test
