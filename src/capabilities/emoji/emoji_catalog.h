#pragma once

// The emoji catalogue that ships beside the program (share/vellumet/emoji.json) and its decoder.
// The file is one JSON object: "groups" (the group names in display order), "emoji" (one array
// per emoji: glyph, name, keywords, shortcodes, group index, version and, for emoji with skin
// tones, the five toned glyphs from light to dark) and "sources" (what the data was made from).
// Any shape error makes the whole catalogue malformed: no partial catalogue is ever returned.
#include <QByteArray>
#include <QJsonArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <exception>
#include <vector>

namespace vl::emoji {

struct Emoji {
    // The base form, without a skin-tone modifier: the emoji's identity everywhere.
    QString glyph;
    QString name;
    QStringList keywords;
    // The shortcodes without colons; never empty.
    QStringList aliases;
    int group = 0;
    QString version;
    // Empty, or exactly five toned glyphs: light, medium-light, medium, medium-dark, dark.
    QStringList tones;

    friend bool operator==(const Emoji&, const Emoji&) = default;

    // The glyph handed out for a preferred tone index (0 none, 1-5 light to dark): the toned
    // variant when the emoji has exactly five, else the base glyph.
    QString glyphWithTone(int toneIndex) const;
};

struct EmojiCatalog {
    enum class LoadError { missing, malformed };

    // Raised for every shape error of the catalogue.
    class Malformed final : public std::exception {
    public:
        const char* what() const noexcept override { return "emoji catalogue is malformed"; }
        LoadError error() const { return LoadError::malformed; }
    };
    // Raised when the bytes are not JSON at all.
    class ParseError final : public std::exception {
    public:
        explicit ParseError(QString message) : m_message(message.toUtf8()) {}
        const char* what() const noexcept override { return m_message.constData(); }

    private:
        QByteArray m_message;
    };

    QStringList groups;
    std::vector<Emoji> emoji;
    QMap<QString, QString> sources;

    static EmojiCatalog decode(const QByteArray& data);
    static Emoji decodeEntry(const QJsonArray& entry, const QStringList& groups);
};

} // namespace vl::emoji
