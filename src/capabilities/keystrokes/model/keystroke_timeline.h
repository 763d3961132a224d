#pragma once

// The short memory of the keystroke display: the entries (shortcuts and runs of typed text) and
// the clicks on screen now, each with the time of its last press. A plain value with no clock:
// every operation is given the current time.
//
// Rules: a shortcut pressed again while its entry is the last one counts up instead of adding an
// entry; a typed key joins the last typing run when that run was last pressed at most 0.8 s ago
// (the run keeps its last 20 characters); at most three entries stay, the newest; an entry lapses
// `linger` seconds after its last press, a click 0.5 s after it happened. Entries and clicks take
// their ids from one counter, so ids grow with arrival across both lists.
#include "platform/input/keyboard_layout_translating.h"

#include <QDateTime>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vl::foundation {
struct KeyModifiers;
}

namespace vl::keystrokes {

struct KeystrokeTimeline {
    struct Entry {
        int id = 0;
        // The caps drawn: for a shortcut the held modifiers and then the key ({"Ctrl", "C"}); for a
        // typing run one cap holding the run's text.
        QStringList keycaps;
        // For a shortcut the caps joined with "+" ("Ctrl+C"); for a typing run its text.
        QString text;
        // The action name shown beside a shortcut; none for typing.
        std::optional<QString> name;
        // How many times in a row the shortcut was pressed; at least 1.
        int count = 1;
        bool isTyping = false;
        QDateTime lastPress;

        friend bool operator==(const Entry&, const Entry&) = default;
    };

    struct Click {
        int id = 0;
        // Desktop coordinates (origin at the top left of the primary screen).
        QPointF location;
        QDateTime time;

        friend bool operator==(const Click&, const Click&) = default;
    };

    // What a written key press is (see keycaps).
    struct Keycaps {
        // The held modifiers' caps ({"Ctrl", "Shift"}); empty for typing.
        QStringList modifiers;
        QString key;
        bool isShortcut = false;

        friend bool operator==(const Keycaps&, const Keycaps&) = default;
    };

    static constexpr double clickLife = 0.5;
    static constexpr double typingJoinWindow = 0.8;
    static constexpr int longestTypingRun = 20;
    static constexpr std::size_t entriesKept = 3;

    // Oldest first; never more than three.
    std::vector<Entry> entries;
    // Oldest first.
    std::vector<Click> clicks;
    // The last id given out.
    int nextID = 0;

    // One key press, written by keycaps() and named by KeystrokeFilter::entryName.
    void record(const QStringList& modifierCaps, const QString& key, bool isShortcut,
                const std::optional<QString>& name, const QDateTime& now, double linger);
    void addClick(const QDateTime& now, QPointF location);
    // Drops the entries pressed `linger` s or more ago and the clicks 0.5 s or more old.
    void removeExpired(const QDateTime& now, double linger);
    // The earliest moment an entry or click lapses; none when there is nothing.
    std::optional<QDateTime> nextDeadline(double linger) const;

    // --- writing a key press (keycaps in the user's keyboard layout) ---

    // The press as caps: the shortcut form (modifier caps and the key's name) when it is a
    // shortcut press or the program knows a name for it (`hasName`), the typing form otherwise
    // (what the key types, or a symbol for keys that type none). None: the press cannot be written.
    static std::optional<Keycaps> keycaps(quint16 keyCode, const foundation::KeyModifiers& modifiers,
                                          const platform::KeyboardLayoutTranslating& layout, bool hasName);
    // The key's name in a shortcut: a named key's Linux name, a special key's glyph, or the
    // letter the layout puts on it (upper-cased when that keeps its length). None when it has none.
    static std::optional<QString> keyName(quint16 keyCode, bool commandHeld,
                                          const platform::KeyboardLayoutTranslating& layout);
    // The held modifiers' caps in the order Linux desktops write them: Super, Ctrl, Alt, Shift.
    static QStringList modifierGlyphs(const foundation::KeyModifiers& modifiers);
    // Scalars below 32, 127, or in the private-use range 0xE000...0xF8FF.
    static bool hasControlCharacters(const QString& text);
    // Glyphs of keys that neither the key registry nor the layout name, by key code.
    static std::optional<QString> specialKeyGlyph(quint16 keyCode);

    friend bool operator==(const KeystrokeTimeline&, const KeystrokeTimeline&) = default;
};

} // namespace vl::keystrokes
