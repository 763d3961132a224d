#include "language/cld2_language_identification.h"

#include "language/language_engines.h"

// CLD2's headers use FILE without including its header.
#include <cstdio>

#include <cld2/internal/lang_script.h>
#include <cld2/public/compact_lang_det.h>

namespace vl::language {

std::optional<LanguageHypothesis> identifyWithCld2(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    CLD2::Language top3[3];
    int percents[3] = {0, 0, 0};
    int textBytes = 0;
    bool reliable = false;
    const CLD2::Language found =
        CLD2::DetectLanguageSummary(utf8.constData(), int(utf8.size()), true, top3, percents, &textBytes, &reliable);
    if (!reliable || found == CLD2::UNKNOWN_LANGUAGE || found == CLD2::TG_UNKNOWN_LANGUAGE)
        return std::nullopt;
    QString code = QString::fromLatin1(CLD2::LanguageCode(found));
    if (code == QLatin1String("zh"))
        code = QStringLiteral("zh-Hans");
    double probability = 0;
    for (int i = 0; i < 3; ++i) {
        if (top3[i] == found) {
            probability = percents[i] / 100.0;
            break;
        }
    }
    return LanguageHypothesis{code, probability};
}

} // namespace vl::language

// The identification module's entry (see platform::EngineModules).
extern "C" __attribute__((visibility("default"))) const void* vl_engine_identification()
{
    static const vl::language::IdentificationEngine engine{&vl::language::identifyWithCld2};
    return &engine;
}
