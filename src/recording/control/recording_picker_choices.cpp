#include "recording/control/recording_picker_choices.h"

#include "platform/user_defaults.h"

namespace vl::recording {

QString toString(RecordingPickerTarget target)
{
    switch (target) {
    case RecordingPickerTarget::area: return QStringLiteral("area");
    case RecordingPickerTarget::window: return QStringLiteral("window");
    case RecordingPickerTarget::screen: return QStringLiteral("screen");
    }
    return {};
}

std::optional<RecordingPickerTarget> recordingPickerTargetFromString(QStringView text)
{
    for (RecordingPickerTarget target : allRecordingPickerTargets)
        if (toString(target) == text)
            return target;
    return std::nullopt;
}

RecordingPickerChoices RecordingPickerMemory::load() const
{
    const platform::DefaultsValue::Dictionary stored = m_defaults.dictionary(key).value_or(platform::DefaultsValue::Dictionary());
    const auto boolAt = [&stored](const QString& name) -> std::optional<bool> {
        const auto it = stored.find(name);
        return it == stored.end() ? std::nullopt : it->asBool();
    };
    const auto stringAt = [&stored](const QString& name) -> std::optional<QString> {
        const auto it = stored.find(name);
        return it == stored.end() ? std::nullopt : it->asString();
    };

    RecordingPickerChoices choices;
    if (boolAt(QStringLiteral("allScreens")).value_or(false))
        choices.screen = RecordingPickerChoices::Screen::all();
    else if (const auto uuid = stringAt(QStringLiteral("display")); uuid && !uuid->isEmpty())
        choices.screen = RecordingPickerChoices::Screen::display(*uuid);
    if (const auto target = stringAt(QStringLiteral("target")))
        choices.target = recordingPickerTargetFromString(*target).value_or(RecordingPickerTarget::screen);
    choices.ownWindows.showsVellumet = boolAt(QStringLiteral("showsVellumet")).value_or(false);
    choices.ownWindows.showsControls = boolAt(QStringLiteral("showsControls")).value_or(false);
    return choices;
}

void RecordingPickerMemory::save(const RecordingPickerChoices& choices)
{
    platform::DefaultsValue::Dictionary stored;
    stored.insert(QStringLiteral("target"), platform::DefaultsValue(toString(choices.target)));
    stored.insert(QStringLiteral("showsVellumet"), platform::DefaultsValue(choices.ownWindows.showsVellumet));
    stored.insert(QStringLiteral("showsControls"), platform::DefaultsValue(choices.ownWindows.showsControls));
    if (choices.screen) {
        if (choices.screen->kind == RecordingPickerChoices::Screen::Kind::all)
            stored.insert(QStringLiteral("allScreens"), platform::DefaultsValue(true));
        else
            stored.insert(QStringLiteral("display"), platform::DefaultsValue(choices.screen->uuid));
    }
    m_defaults.set(key, platform::DefaultsValue(std::move(stored)));
}

} // namespace vl::recording
