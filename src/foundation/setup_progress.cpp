#include "foundation/setup_progress.h"

#include "platform/user_defaults.h"
#include "support/coding.h"

namespace vl::foundation {

namespace {

const QString kStep = QStringLiteral("step");
const QString kChosen = QStringLiteral("chosen");
const QString kPlugins = QStringLiteral("plugins");
const QString kTookCommandSpace = QStringLiteral("tookCommandSpace");
const QString kMissingPermissions = QStringLiteral("missingPermissions");

} // namespace

QJsonValue SetupProgress::toJson() const
{
    return support::ObjectEncoder()
        .setIfPresent(kStep, step)
        .set(kChosen, chosen)
        .set(kPlugins, plugins)
        .set(kTookCommandSpace, tookCommandSpace)
        .set(kMissingPermissions, missingPermissions);
}

SetupProgress SetupProgress::decode(const support::Decoder& decoder)
{
    SetupProgress progress;
    progress.step = decoder.decodeIfPresent<QString>(kStep);
    progress.chosen = decoder.decode<QStringList>(kChosen);
    progress.plugins = decoder.decode<QStringList>(kPlugins);
    progress.tookCommandSpace = decoder.decode<bool>(kTookCommandSpace);
    progress.missingPermissions = decoder.decode<QStringList>(kMissingPermissions);
    return progress;
}

SetupProgress SetupProgress::load(const platform::UserDefaults& defaults, const QString& key)
{
    const std::optional<QByteArray> data = defaults.data(key);
    if (!data)
        return {};
    try {
        return support::decodeJson<SetupProgress>(*data);
    } catch (const support::DecodingError&) {
        // A document this build cannot read (damaged, or written by a different shape) only
        // costs the user a restart of onboarding; it is left for the next store to replace.
        return {};
    }
}

void SetupProgress::store(platform::UserDefaults& defaults, const QString& key, const SetupProgress& progress)
{
    if (progress.isEmpty()) {
        defaults.remove(key);
        return;
    }
    QByteArray bytes;
    try {
        bytes = support::encodeJson(progress);
    } catch (const support::EncodingError&) {
        defaults.remove(key);
        return;
    }
    defaults.set(key, bytes);
}

} // namespace vl::foundation
