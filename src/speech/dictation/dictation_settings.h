#pragma once

// The three choices that shape every dictation: the recognition language, the longest recording
// and the transcription engine, kept under plain user-defaults keys and re-read when the plugin
// preference store asks (after synchronised settings were written behind our back). Main thread.
#include "platform/user_defaults.h"
#include "settings/plugins/plugin_settings.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace vl::speech {

// Raw values are stored; titles are shown ("appleSpeech" is the engine that runs here: PocketSphinx).
enum class DictationTranscriptionEngine { appleSpeech, whisperCppTurbo };

QString toString(DictationTranscriptionEngine engine);
std::optional<DictationTranscriptionEngine> dictationEngineFromString(const QString& raw);
QString title(DictationTranscriptionEngine engine);
QList<DictationTranscriptionEngine> allDictationEngines();
// Raw values of Whisper engines that earlier versions offered; also the names of their model folders.
QStringList retiredDictationEngineRawValues();

enum class DictationDurationLimit { fiveMinutes, tenMinutes, fifteenMinutes, thirtyMinutes, sixtyMinutes, unlimited };

// Seconds; 0 is no limit.
int seconds(DictationDurationLimit limit);
std::optional<DictationDurationLimit> durationLimitFromSeconds(qint64 seconds);
QString title(DictationDurationLimit limit);
QList<DictationDurationLimit> allDurationLimits();

class DictationSettings : public QObject, public settings::PluginSettings {
    Q_OBJECT
public:
    static inline const QString languageKey = QStringLiteral("dictationLanguage");
    static inline const QString durationLimitKey = QStringLiteral("dictationDurationLimit");
    static inline const QString engineKey = QStringLiteral("dictationTranscriptionEngine");

    // Reads the three keys; writes nothing.
    explicit DictationSettings(platform::UserDefaults& defaults, QObject* parent = nullptr);

    QString language() const { return m_language; }
    DictationDurationLimit durationLimit() const { return m_durationLimit; }
    DictationTranscriptionEngine transcriptionEngine() const { return m_engine; }

    // Each assignment writes its key (even an equal value) and notifies only on a change.
    void setLanguage(const QString& language);
    void setDurationLimit(DictationDurationLimit limit);
    void setTranscriptionEngine(DictationTranscriptionEngine engine);

    void reload() override;

    static DictationDurationLimit storedDurationLimit(const platform::UserDefaults& defaults);
    bool storedEngineIsRetired() const;

Q_SIGNALS:
    void languageChanged();
    void durationLimitChanged();
    void transcriptionEngineChanged();

private:
    static DictationTranscriptionEngine storedEngine(const platform::UserDefaults& defaults);

    platform::UserDefaults& m_defaults;
    bool m_isReloading = false;
    QString m_language;
    DictationDurationLimit m_durationLimit;
    DictationTranscriptionEngine m_engine;
};

} // namespace vl::speech
