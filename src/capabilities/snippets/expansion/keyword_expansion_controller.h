#pragma once

// Types a snippet in place of its keyword in whichever application the user is typing in: the
// keyboard monitor feeds every typed key into a buffer, and when the buffer ends with a keyword
// the keyword is erased with Delete keys and the snippet's text pasted through the clipboard,
// which is put back shortly afterwards. The keys the user types on meanwhile are held from the
// keyword's last key on and given back after the snippet, so none lands before it or meets its
// Delete presses. Never while this program has the keys or a password field has the focus. Main
// thread only.
#include "capabilities/snippets/expansion/keyword_buffer.h"
#include "foundation/key_monitoring.h"

#include <QObject>

#include <functional>
#include <optional>

namespace vl::app {
class NotchNoticePresenting;
}

namespace vl::snippets {

class SnippetStore;

// What types the snippet: Delete presses for the keyword, then the text through the clipboard and
// the paste chord the front application takes. Both throw on failure. The composition hands over
// the program's text paster.
class KeywordReplacing {
public:
    virtual ~KeywordReplacing() = default;
    virtual void deleteBackward(int count) = 0;
    virtual void paste(const QString& text, bool concealed) = 0;
    // Runs `ready` once the keys would go out at once (the user holds no modifier); at once by
    // default.
    virtual void whenReadyToType(std::function<void()> ready) { ready(); }
    // Runs `arrived` once the application has the text pasted last; at once by default.
    virtual void whenPasteArrives(std::function<void()> arrived) { arrived(); }
};

// Keeps the user's further keys from the application while an expansion types, and gives them
// back after the snippet, in the order typed. The composition hands over the desktop's keyboard
// hold; without one, expansions type without holding keys.
class KeyHolding {
public:
    virtual ~KeyHolding() = default;
    // From now on the user's keys reach no application and are kept. `caughtUp` runs with true once
    // every key that reached the application before has been handed to the keyboard monitor (and
    // so to the controller), with false when the monitor stopped first. False when the keys cannot
    // be held; `caughtUp` never runs then.
    virtual bool hold(std::function<void(bool caughtUp)> caughtUp) = 0;
    // Once caught up: the last `count` keys the application got before the hold (each typed a
    // character or was a Delete) are typed again before the kept keys. False when they cannot be.
    virtual bool typeAgainFirst(int count) = 0;
    // Gives the kept keys back, in the order typed, and lets the keyboard go.
    virtual void release() = 0;
};

// The shared clipboard restore that expansion and Quick Search's paste use together.
struct ExpansionClipboard {
    // The clipboard's change count now.
    std::function<qint64()> changeCount;
    // Keeps what is to come back after the paste: the pending restore's snapshot while the
    // clipboard still holds that earlier paste, else a snapshot of the clipboard now.
    std::function<void()> keepForRestore;
    // Puts what was kept back after the restore delay, unless the clipboard changes meanwhile.
    std::function<void()> scheduleRestore;
    // Reads the clipboard ahead when it changed since the last time, without waiting for the
    // answer, so that keeping it at an expansion need not ask its owner (which may be slow to
    // answer while the user types on). May be empty.
    std::function<void()> prepare;
};

class KeywordExpansionController final : public QObject {
    Q_OBJECT
public:
    struct Environment {
        SnippetStore* store = nullptr;
        foundation::KeyTypingMonitoring* monitor = nullptr;
        KeywordReplacing* replacer = nullptr;
        // None: the keys typed during an expansion are not held.
        KeyHolding* hold = nullptr;
        app::NotchNoticePresenting* notices = nullptr;
        ExpansionClipboard clipboard;
        std::function<bool()> typingIsInVellumet = [] { return false; };
        std::function<bool()> secureInputEnabled = [] { return false; };
    };

    explicit KeywordExpansionController(Environment environment, QObject* parent = nullptr);
    ~KeywordExpansionController() override;

    bool isListening() const { return m_isListening; }
    void setListening(bool listening);
    void handle(const foundation::TypedKey& key);
    const KeywordBuffer& buffer() const { return m_buffer; }

Q_SIGNALS:
    void isListeningChanged();

public Q_SLOTS:
    // Another application became active: what was typed before no longer counts.
    void applicationSwitched() { handle(foundation::TypedKey::reset()); }

private:
    // A keyword matched and waits to be replaced. With the user's keys held, it first waits until
    // every key the application got before the hold has come in: characters typed after the
    // keyword are erased with it and typed again after the snippet (pasted with it when they
    // cannot be typed again), and a Delete among them takes back the character before it (it is
    // typed again too); any other key (a Delete reaching into the keyword, an arrow, a chord, a
    // click) left the application in a state the expansion does not follow, and calls it off.
    // Then it waits until the keys can go out (the user lets go of a modifier); a key that still
    // reaches the application meanwhile (another program's) calls it off too.
    struct Pending {
        enum class Phase { catchingUp, waitingToType };
        quint64 generation = 0;
        QUuid snippetID;
        QString text;
        bool concealed = false;
        // Characters of the keyword.
        int length = 0;
        Phase phase = Phase::waitingToType;
        // What the application shows after the keyword from the keys it got before the keys were
        // held, and how many keys (Delete presses included) those were.
        QString typedAfter;
        int keysAfter = 0;
        bool spoiled = false;
        bool holdsKeys = false;
    };
    void warn(const QString& text);
    void caughtUp(quint64 generation, bool complete);
    // Types the snippet, then gives the held keys back once the application has it.
    void replace(const Pending& pending);
    // Erases the keyword (and what followed it) and pastes the snippet; whether the paste went out.
    bool typeSnippet(const Pending& pending);
    // Calls the expansion off: the keyword stays as typed, kept keys are given back.
    void callOff();
    void releaseKeys();

    const std::vector<KeywordExpansion::Entry>& entries();

    Environment m_environment;
    KeywordBuffer m_buffer;
    // The keyword table of the library as it stands: made on the first key after any change of
    // the library (the store says so), so each key costs only the match.
    std::optional<std::vector<KeywordExpansion::Entry>> m_entries;
    bool m_isListening = false;
    // The expansion waiting to type.
    std::optional<Pending> m_pending;
    quint64 m_generation = 0;
    // Expansions that hold the user's keys and have not given them back yet: the keys go back
    // when the last is done.
    int m_holders = 0;
};

} // namespace vl::snippets
