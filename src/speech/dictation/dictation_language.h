#pragma once

// The language rules of dictation: which installed speech locale "auto" means for the on-device
// recogniser, how "auto" reaches each engine, the note under the language picker, and its choices.
// Pure functions.
#include "speech/dictation/dictation_settings.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <tuple>

namespace vl::speech {

// Whether a recogniser for the locale exists and runs on the computer.
using OnDeviceSupport = std::function<bool(const QString& locale)>;

QString bestSupportedSpeechLocale(const std::optional<QString>& preferredLanguage,
                                  const std::optional<QString>& currentRegion, const QStringList& supported,
                                  const OnDeviceSupport& onDevice);

// (script differs, region rank, identifier): smaller sorts first.
std::tuple<bool, int, QString> dictationLanguageSortKey(const QString& candidate, const std::optional<QString>& firstRegion,
                                                        const std::optional<QString>& secondRegion,
                                                        const QString& preferredLanguage);

QString resolvedDictationLanguage(const QString& language, bool usesWhisper, const std::function<QString()>& automatic);

std::optional<QString> automaticLanguageNote(DictationTranscriptionEngine engine,
                                             const std::optional<QString>& firstPreferredLanguage,
                                             const QString& automaticLocale);

QList<QPair<QString, QString>> dictationLanguageChoices(const QStringList& identifiers);

// The parts of a BCP 47 identifier ("en-US", "zh-Hant-TW", "en_GB").
struct LocaleParts {
    QString language;
    QString script;
    QString region;
};
LocaleParts localeParts(const QString& identifier);

} // namespace vl::speech
