#pragma once

// Who holds the keystroke display: the Keystrokes capability holds it as "keystrokes", a screen
// recording as "screencast". Owners are told apart by their id alone.
#include <QHash>
#include <QString>

namespace vl::keystrokes {

struct KeyDisplayOwner {
    QString id;

    static KeyDisplayOwner keystrokes() { return {QStringLiteral("keystrokes")}; }
    static KeyDisplayOwner screencast() { return {QStringLiteral("screencast")}; }

    // The printed description.
    QString description() const { return id; }

    friend bool operator==(const KeyDisplayOwner&, const KeyDisplayOwner&) = default;
    friend bool operator<(const KeyDisplayOwner& a, const KeyDisplayOwner& b) { return a.id < b.id; }
};

inline size_t qHash(const KeyDisplayOwner& owner, size_t seed = 0)
{
    return ::qHash(owner.id, seed);
}

} // namespace vl::keystrokes
