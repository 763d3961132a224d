#include "support/text_folding.h"

namespace vl::support {

namespace {

bool isAscii(const QString& text)
{
    for (QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

} // namespace

QString foldCaseAndDiacritics(const QString& text)
{
    // Most texts searched are plain ASCII: lower-casing is all the folding they need.
    if (isAscii(text))
        return text.toLower();

    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString stripped;
    stripped.reserve(decomposed.size());
    for (qsizetype i = 0; i < decomposed.size(); ++i) {
        const char32_t code = decomposed.at(i).isHighSurrogate() && i + 1 < decomposed.size()
                                  ? QChar::surrogateToUcs4(decomposed.at(i), decomposed.at(i + 1))
                                  : decomposed.at(i).unicode();
        const qsizetype width = code > 0xFFFF ? 2 : 1;
        if (QChar::category(code) != QChar::Mark_NonSpacing) {
            if (code == U'ß' || code == U'ẞ')
                stripped += QStringLiteral("ss");
            else
                stripped += decomposed.mid(i, width);
        }
        i += width - 1;
    }
    return stripped.toCaseFolded().normalized(QString::NormalizationForm_C);
}

} // namespace vl::support
