#pragma once

// The value that names one application, file or folder everywhere in Quick Search.
#include "support/coding.h"

#include <QHash>
#include <QString>
#include <QUrl>

#include <optional>

namespace vl::quicksearch {

struct QuickSearchResult {
    enum class Kind { application, file, folder };

    QUrl url;
    Kind kind = Kind::file;
    // The name an application's desktop entry gives it, in the user's language. Empty for files
    // and folders, whose name is their file name. Not part of the identity.
    QString name;
    // The display name folded for matching, kept by holders of long-lived results (the model's
    // applications) so a keystroke does not fold it again; empty: folded when needed. Not part of
    // the identity and never stored.
    QString foldedName;

    const QUrl& id() const { return url; }
    // The desktop entry's name, else the last path component without its extension.
    QString displayName() const;
    // foldedName, or the display name folded now.
    QString searchName() const;
    // The usage key: the cleaned path of the file address.
    QString usageKey() const;

    static QuickSearchResult application(const QString& path, const QString& name = {});
    static QuickSearchResult file(const QString& path);
    static QuickSearchResult folder(const QString& path);

    friend bool operator==(const QuickSearchResult& a, const QuickSearchResult& b)
    {
        return a.url == b.url && a.kind == b.kind;
    }

    // {"url": absolute address, "kind": raw value}; an application's name rides along as "name".
    QJsonValue toJson() const;
    static QuickSearchResult decode(const support::Decoder& decoder);
};

// "Application", "File", "Folder": also the kind word the result rows show.
QString toString(QuickSearchResult::Kind kind);
std::optional<QuickSearchResult::Kind> resultKindFromString(QStringView rawValue);

inline size_t qHash(const QuickSearchResult& result, size_t seed = 0)
{
    return qHashMulti(seed, result.url, toString(result.kind));
}

} // namespace vl::quicksearch
