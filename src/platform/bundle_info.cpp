#include "platform/bundle_info.h"

#include "support/log.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <mutex>

namespace vl::platform {

namespace {

const support::Log& bundleInfoLog()
{
    static const support::Log instance(QStringLiteral("bundle-info"));
    return instance;
}

QMap<QString, QString> readInfoFile(const QString& path)
{
    QFile file(path);
    if (!file.exists()) {
        bundleInfoLog().notice(QStringLiteral("info file missing path=%1").arg(support::privateValue(path)));
        return {};
    }
    if (!file.open(QIODevice::ReadOnly)) {
        bundleInfoLog().error(QStringLiteral("info file unreadable path=%1 error=%2")
                        .arg(support::privateValue(path), file.errorString()));
        return {};
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        bundleInfoLog().error(QStringLiteral("info file undecodable path=%1 reason=%2")
                        .arg(support::privateValue(path),
                             parseError.error != QJsonParseError::NoError ? QStringLiteral("not-json")
                                                                          : QStringLiteral("not-an-object")));
        return {};
    }
    QMap<QString, QString> values;
    const QJsonObject object = document.object();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        // Only texts count: a number under a version key would be a packaging mistake, and
        // turning it into text would hide it.
        if (!it->isString()) {
            bundleInfoLog().error(QStringLiteral("info key ignored key=%1 reason=not-a-string").arg(it.key()));
            continue;
        }
        values.insert(it.key(), it->toString());
    }
    return values;
}

struct MainState {
    std::mutex mutex;
    std::optional<BundleInfo> info;
};

MainState& mainState()
{
    static MainState state;
    return state;
}

} // namespace

BundleInfo::BundleInfo(const QString& infoFilePath, QProcessEnvironment environment)
    : m_fileValues(readInfoFile(infoFilePath))
    , m_environment(std::move(environment))
{
}

BundleInfo BundleInfo::fromValues(const QMap<QString, QString>& values)
{
    BundleInfo info;
    info.m_fileValues = values;
    return info;
}

const BundleInfo& BundleInfo::main()
{
    auto& state = mainState();
    std::lock_guard lock(state.mutex);
    if (!state.info)
        state.info.emplace(defaultInfoFilePath(), QProcessEnvironment::systemEnvironment());
    // The object stays put until a test replaces it; production never does.
    return *state.info;
}

void BundleInfo::setMainForTesting(std::optional<BundleInfo> info)
{
    auto& state = mainState();
    std::lock_guard lock(state.mutex);
    state.info = std::move(info);
}

QString BundleInfo::defaultInfoFilePath()
{
    // The crash reporter may ask before the application object exists; the executable's own
    // link names the same folder then.
    const QString folder = QCoreApplication::instance()
                               ? QCoreApplication::applicationDirPath()
                               : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(u'/', 0, -2);
    return folder + QStringLiteral("/share/vellumet/Info.json");
}

std::optional<QString> BundleInfo::value(const QString& key) const
{
    QString text;
    if (m_environment.contains(key))
        text = m_environment.value(key);
    else
        text = m_fileValues.value(key);
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

} // namespace vl::platform
