#include "quicksearch/items/quick_search_result.h"

#include "quicksearch/items/search_words.h"

#include <QDir>
#include <QFileInfo>

namespace vl::quicksearch {

QString toString(QuickSearchResult::Kind kind)
{
    switch (kind) {
    case QuickSearchResult::Kind::application: return QStringLiteral("Application");
    case QuickSearchResult::Kind::file: return QStringLiteral("File");
    case QuickSearchResult::Kind::folder: return QStringLiteral("Folder");
    }
    return {};
}

std::optional<QuickSearchResult::Kind> resultKindFromString(QStringView rawValue)
{
    for (const auto kind : {QuickSearchResult::Kind::application, QuickSearchResult::Kind::file,
                            QuickSearchResult::Kind::folder}) {
        if (rawValue == toString(kind))
            return kind;
    }
    return std::nullopt;
}

QString QuickSearchResult::displayName() const
{
    if (!name.isEmpty())
        return name;
    QString last = url.path();
    while (last.size() > 1 && last.endsWith(u'/'))
        last.chop(1);
    last = last.mid(last.lastIndexOf(u'/') + 1);
    const qsizetype dot = last.lastIndexOf(u'.');
    // A leading dot names a hidden file, not an extension.
    if (dot > 0)
        last.truncate(dot);
    return last;
}

QString QuickSearchResult::searchName() const
{
    return foldedName.isEmpty() ? foldForSearch(displayName()) : foldedName;
}

QString QuickSearchResult::usageKey() const
{
    return QDir::cleanPath(url.toLocalFile());
}

QuickSearchResult QuickSearchResult::application(const QString& path, const QString& name)
{
    return {QUrl::fromLocalFile(path), Kind::application, name, {}};
}

QuickSearchResult QuickSearchResult::file(const QString& path)
{
    return {QUrl::fromLocalFile(path), Kind::file, {}, {}};
}

QuickSearchResult QuickSearchResult::folder(const QString& path)
{
    return {QUrl::fromLocalFile(path), Kind::folder, {}, {}};
}

QJsonValue QuickSearchResult::toJson() const
{
    support::ObjectEncoder encoder;
    encoder.set(QStringLiteral("url"), url.toString(QUrl::FullyEncoded));
    encoder.set(QStringLiteral("kind"), toString(kind));
    if (!name.isEmpty())
        encoder.set(QStringLiteral("name"), name);
    return encoder;
}

QuickSearchResult QuickSearchResult::decode(const support::Decoder& decoder)
{
    const support::Decoder urlMember = decoder.member(QStringLiteral("url"));
    const QUrl url(urlMember.string(), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        urlMember.failCorrupted(QStringLiteral("Invalid URL string."));
    const support::Decoder kindMember = decoder.member(QStringLiteral("kind"));
    const std::optional<Kind> kind = resultKindFromString(kindMember.string());
    if (!kind)
        kindMember.failCorrupted(QStringLiteral("Cannot initialize Kind from invalid String value %1")
                                     .arg(kindMember.string()));
    QuickSearchResult result{url, *kind, {}, {}};
    if (const auto name = decoder.decodeIfPresent<QString>(QStringLiteral("name")))
        result.name = *name;
    return result;
}

} // namespace vl::quicksearch
