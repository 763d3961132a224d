#pragma once

// The contents of the clipboard as one item offered in several types at once (the same text as
// plain text and HTML, an image as PNG and as a file list), each type with its own bytes. Types
// are MIME types ("text/plain", "image/png") plus the few markers other programs agree on: the
// concealed type that password managers and clipboard managers share, and KDE's password-manager
// hint, which Klipper and KDE Connect honour by neither recording nor syncing the item.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vl::platform {

namespace pasteboardType {
// Plain text, UTF-8 (what QMimeData::setText offers and every X11 client asks for as text).
inline const QString plainText = QStringLiteral("text/plain");
inline const QString html = QStringLiteral("text/html");
inline const QString png = QStringLiteral("image/png");
inline const QString uriList = QStringLiteral("text/uri-list");
// Marks an item that must not be recorded or shared; its data is empty.
inline const QString concealed = QStringLiteral("org.nspasteboard.ConcealedType");
// KDE's marker for the same; its data is passwordManagerHintSecret.
inline const QString passwordManagerHint = QStringLiteral("x-kde-passwordManagerHint");
inline const QByteArray passwordManagerHintSecret = QByteArrayLiteral("secret");
} // namespace pasteboardType

struct PasteboardItem {
    struct Representation {
        QString type;
        QByteArray data;
        friend bool operator==(const Representation&, const Representation&) = default;
    };

    // In the order they were set; each type at most once.
    std::vector<Representation> representations;

    // A plain-text item.
    static PasteboardItem text(const QString& text);
    // A plain-text item marked concealed: the text, the concealed type with empty data and the
    // password-manager hint.
    static PasteboardItem concealedText(const QString& text);

    // Sets the type's bytes, replacing earlier bytes of that type in place.
    void setData(const QString& type, const QByteArray& data);
    std::optional<QByteArray> data(const QString& type) const;
    bool hasType(const QString& type) const { return data(type).has_value(); }
    QStringList types() const;
    bool isEmpty() const { return representations.empty(); }

    // The plain text, decoded from UTF-8; none without the plain-text type.
    std::optional<QString> string() const;
    // Marked concealed by either convention: the concealed type, or the password-manager hint
    // saying "secret".
    bool isConcealed() const;

    friend bool operator==(const PasteboardItem&, const PasteboardItem&) = default;
};

} // namespace vl::platform
