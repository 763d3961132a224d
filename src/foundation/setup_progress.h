#pragma once

// Where the first-run onboarding stopped, so that it resumes there after the application was quit:
// the step reached, the capabilities offered and chosen, whether Command-Space was taken from the
// system search for Quick Search, and the permissions still missing. A plain value kept as JSON data
// in the user defaults.
#include <QString>
#include <QStringList>

#include <optional>

class QJsonValue;

namespace vl::support {
class Decoder;
}

namespace vl::platform {
class UserDefaults;
}

namespace vl::foundation {

struct SetupProgress {
    // Onboarding's own step identifier; none before onboarding recorded a step.
    std::optional<QString> step;
    // Capability identifiers the user chose to turn on.
    QStringList chosen;
    // Capability identifiers onboarding offered.
    QStringList plugins;
    bool tookCommandSpace = false;
    // Permission identifiers still missing when the progress was recorded.
    QStringList missingPermissions;

    friend bool operator==(const SetupProgress&, const SetupProgress&) = default;

    // No step, no lists, Command-Space not taken.
    bool isEmpty() const { return *this == SetupProgress{}; }

    // {"step"?, "chosen", "plugins", "tookCommandSpace", "missingPermissions"}: "step" is left out
    // when absent; the other four are required when reading, with arrays of strings and a Boolean.
    // Unknown members are ignored.
    QJsonValue toJson() const;
    static SetupProgress decode(const support::Decoder& decoder);

    // The progress kept as data under `key`; the empty progress when there is none, when the value
    // is of another kind or when the data does not decode. Undecodable data stays where it is until
    // the next store replaces it.
    static SetupProgress load(const platform::UserDefaults& defaults, const QString& key);
    // Writes the progress as JSON data under `key`; removes the key for the empty progress.
    static void store(platform::UserDefaults& defaults, const QString& key, const SetupProgress& progress);
};

} // namespace vl::foundation
