#include "recording/control/recording_preferences.h"

#include "core/capability.h"
#include "foundation/product_paths.h"
#include "settings/plugins/plugin_preference_store.h"

namespace vl::recording {

namespace {

core::PluginPreference recordingRow(const QString& key, const QString& title, const QString& subtitle,
                                    core::PluginPreference::Kind kind)
{
    return core::PluginPreference{
        .key = key,
        .title = title,
        .subtitle = subtitle,
        .group = QStringLiteral("Recordings"),
        .kind = std::move(kind),
        .placement = core::PluginPreference::Placement::inGroup,
        .storageName = QStringLiteral("screencast"),
        .syncs = true,
    };
}

const core::PluginPreference& row(int index) { return RecordingPreferences::rows().at(size_t(index)); }

bool toggle(const core::PluginPreference::Value& value)
{
    const bool* b = std::get_if<bool>(&value.payload);
    return b && *b;
}

} // namespace

const std::vector<core::PluginPreference>& RecordingPreferences::rows()
{
    using Toggle = core::PluginPreference::Toggle;
    using Choice = core::PluginPreference::Choice;
    static const std::vector<core::PluginPreference> rows = [] {
        const core::PluginPreference::ChoiceList countdown{
            {Choice{QStringLiteral("0"), QStringLiteral("None")}, Choice{QStringLiteral("3"), QStringLiteral("3 seconds")},
             Choice{QStringLiteral("5"), QStringLiteral("5 seconds")},
             Choice{QStringLiteral("10"), QStringLiteral("10 seconds")}},
            QStringLiteral("3"),
        };
        return std::vector<core::PluginPreference>{
            recordingRow(QStringLiteral("recordsMicrophone"), QStringLiteral("Record the microphone"),
                         QStringLiteral("Your voice, while Vellumet has Microphone access."), Toggle{true}),
            recordingRow(QStringLiteral("recordsSystemAudio"), QStringLiteral("Record the computer’s sound"),
                         QStringLiteral("What your apps play, such as alerts and videos."), Toggle{true}),
            recordingRow(QStringLiteral("countdown"), QStringLiteral("Countdown"),
                         QStringLiteral("Time to get ready after you choose what to record."), countdown),
            recordingRow(QStringLiteral("showsShortcuts"), QStringLiteral("Show shortcuts on screen"),
                         QStringLiteral("Shortcuts you press with Super, Ctrl, or Alt show in the recording. What "
                                        "you type never does."),
                         Toggle{true}),
            recordingRow(QStringLiteral("highlightsClicks"), QStringLiteral("Highlight clicks"),
                         QStringLiteral("A ring shows where you click."), Toggle{false}),
            recordingRow(QStringLiteral("savesInputTrack"), QStringLiteral("Save clicks and shortcuts"),
                         QStringLiteral("Where the pointer goes, each click, and the shortcuts you press, in a "
                                        "file beside the video for editing. What you type is never saved."),
                         Toggle{true}),
        };
    }();
    return rows;
}

int RecordingPreferences::countdownSecondsFrom(const core::PluginPreference::Value& value)
{
    const QString* text = std::get_if<QString>(&value.payload);
    if (!text)
        return 0;
    const auto* list = std::get_if<core::PluginPreference::ChoiceList>(&row(2).kind);
    bool declared = false;
    for (const auto& choice : list->choices)
        declared = declared || choice.value == *text;
    if (!declared)
        return 3;
    bool ok = false;
    const qlonglong seconds = text->toLongLong(&ok, 10);
    return ok ? int(seconds) : 0;
}

RecordingPreferences RecordingPreferences::read(const ValueOf& valueOf, QString capturesFolder)
{
    RecordingPreferences p;
    p.recordsMicrophone = toggle(valueOf(row(0)));
    p.recordsSystemAudio = toggle(valueOf(row(1)));
    p.countdownSeconds = countdownSecondsFrom(valueOf(row(2)));
    p.showsShortcuts = toggle(valueOf(row(3)));
    p.highlightsClicks = toggle(valueOf(row(4)));
    p.savesInputTrack = toggle(valueOf(row(5)));
    p.capturesFolder = std::move(capturesFolder);
    return p;
}

RecordingPreferences RecordingPreferences::read(const settings::PluginPreferenceStore& store, QString capturesFolder)
{
    return read([&store](const core::PluginPreference& p) { return store.value(p, core::Capability::screenshotTools); },
                std::move(capturesFolder));
}

void RecordingPreferences::saveSwitches(const RecordingSwitches& s, const ValueOf& valueOf, const SetValue& set)
{
    const std::pair<int, bool> values[] = {{0, s.recordsMicrophone}, {1, s.recordsSystemAudio}, {3, s.showsShortcuts},
                                           {4, s.highlightsClicks}, {5, s.savesInputTrack}};
    for (const auto& [index, on] : values) {
        const auto value = core::PluginPreference::Value::boolean(on);
        if (!(valueOf(row(index)) == value))
            set(value, row(index));
    }
}

void RecordingPreferences::saveSwitches(const RecordingSwitches& switches, settings::PluginPreferenceStore& store)
{
    saveSwitches(
        switches, [&store](const core::PluginPreference& p) { return store.value(p, core::Capability::screenshotTools); },
        [&store](const core::PluginPreference::Value& v, const core::PluginPreference& p) {
            store.set(v, p, core::Capability::screenshotTools);
        });
}

QString RecordingPreferences::defaultCapturesFolder()
{
    return foundation::ProductPaths::current().vellumetFolder + QStringLiteral("/screengrabs/recordings");
}

} // namespace vl::recording
