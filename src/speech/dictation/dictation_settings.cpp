#include "speech/dictation/dictation_settings.h"

#include "support/observable.h"

namespace vl::speech {

QString toString(DictationTranscriptionEngine engine)
{
    switch (engine) {
    case DictationTranscriptionEngine::appleSpeech:
        return QStringLiteral("appleSpeech");
    case DictationTranscriptionEngine::whisperCppTurbo:
        return QStringLiteral("whisperCppTurbo");
    }
    return {};
}

std::optional<DictationTranscriptionEngine> dictationEngineFromString(const QString& raw)
{
    for (const auto engine : allDictationEngines())
        if (toString(engine) == raw)
            return engine;
    return std::nullopt;
}

QString title(DictationTranscriptionEngine engine)
{
    switch (engine) {
    case DictationTranscriptionEngine::appleSpeech:
        return QStringLiteral("PocketSphinx");
    case DictationTranscriptionEngine::whisperCppTurbo:
        return QStringLiteral("Whisper Large v3 Turbo (Fast)");
    }
    return {};
}

QList<DictationTranscriptionEngine> allDictationEngines()
{
    return {DictationTranscriptionEngine::appleSpeech, DictationTranscriptionEngine::whisperCppTurbo};
}

QStringList retiredDictationEngineRawValues()
{
    return {QStringLiteral("whisperMediumEnglish"), QStringLiteral("whisperMediumMultilingual"),
            QStringLiteral("whisperTurboCompressed")};
}

int seconds(DictationDurationLimit limit)
{
    switch (limit) {
    case DictationDurationLimit::fiveMinutes:
        return 300;
    case DictationDurationLimit::tenMinutes:
        return 600;
    case DictationDurationLimit::fifteenMinutes:
        return 900;
    case DictationDurationLimit::thirtyMinutes:
        return 1800;
    case DictationDurationLimit::sixtyMinutes:
        return 3600;
    case DictationDurationLimit::unlimited:
        return 0;
    }
    return 0;
}

std::optional<DictationDurationLimit> durationLimitFromSeconds(qint64 value)
{
    for (const auto limit : allDurationLimits())
        if (seconds(limit) == value)
            return limit;
    return std::nullopt;
}

QString title(DictationDurationLimit limit)
{
    if (limit == DictationDurationLimit::unlimited)
        return QStringLiteral("No limit");
    return QStringLiteral("%1 minutes").arg(seconds(limit) / 60);
}

QList<DictationDurationLimit> allDurationLimits()
{
    return {DictationDurationLimit::fiveMinutes,   DictationDurationLimit::tenMinutes,
            DictationDurationLimit::fifteenMinutes, DictationDurationLimit::thirtyMinutes,
            DictationDurationLimit::sixtyMinutes,  DictationDurationLimit::unlimited};
}

DictationSettings::DictationSettings(platform::UserDefaults& defaults, QObject* parent)
    : QObject(parent), m_defaults(defaults),
      m_language(defaults.string(languageKey).value_or(QStringLiteral("auto"))),
      m_durationLimit(storedDurationLimit(defaults)), m_engine(storedEngine(defaults))
{
}

void DictationSettings::setLanguage(const QString& language)
{
    support::setIfChanged(m_language, language, this, &DictationSettings::languageChanged);
    if (!m_isReloading)
        m_defaults.set(languageKey, language);
}

void DictationSettings::setDurationLimit(DictationDurationLimit limit)
{
    support::setIfChanged(m_durationLimit, limit, this, &DictationSettings::durationLimitChanged);
    if (!m_isReloading)
        m_defaults.set(durationLimitKey, qint64(seconds(limit)));
}

void DictationSettings::setTranscriptionEngine(DictationTranscriptionEngine engine)
{
    support::setIfChanged(m_engine, engine, this, &DictationSettings::transcriptionEngineChanged);
    if (!m_isReloading)
        m_defaults.set(engineKey, toString(engine));
}

void DictationSettings::reload()
{
    m_isReloading = true;
    setLanguage(m_defaults.string(languageKey).value_or(QStringLiteral("auto")));
    setDurationLimit(storedDurationLimit(m_defaults));
    setTranscriptionEngine(storedEngine(m_defaults));
    m_isReloading = false;
}

DictationDurationLimit DictationSettings::storedDurationLimit(const platform::UserDefaults& defaults)
{
    if (!defaults.object(durationLimitKey))
        return DictationDurationLimit::fiveMinutes;
    return durationLimitFromSeconds(defaults.integerValue(durationLimitKey)).value_or(DictationDurationLimit::fiveMinutes);
}

DictationTranscriptionEngine DictationSettings::storedEngine(const platform::UserDefaults& defaults)
{
    return defaults.string(engineKey) == QStringLiteral("whisperCppTurbo") ? DictationTranscriptionEngine::whisperCppTurbo
                                                                            : DictationTranscriptionEngine::appleSpeech;
}

bool DictationSettings::storedEngineIsRetired() const
{
    const auto stored = m_defaults.string(engineKey);
    return stored && retiredDictationEngineRawValues().contains(*stored);
}

} // namespace vl::speech
