#include "quicksearch/items/search_words.h"

#include "support/text_folding.h"

namespace vl::quicksearch {

QString foldForSearch(const QString& text)
{
    bool ascii = true;
    for (const QChar c : text) {
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii)
        return text.toLower();
    return support::foldCaseAndDiacritics(text);
}

QStringList splitIntoWords(const QString& text)
{
    QStringList words;
    QString current;
    const auto flush = [&] {
        if (!current.isEmpty()) {
            words.append(current);
            current.clear();
        }
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t code = text.at(i).unicode();
        qsizetype length = 1;
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            length = 2;
        }
        if (QChar::isLetterOrNumber(code))
            current.append(text.mid(i, length));
        else
            flush();
        i += length - 1;
    }
    flush();
    return words;
}

QStringList searchWords(const QString& text)
{
    return splitIntoWords(foldForSearch(text));
}

} // namespace vl::quicksearch
