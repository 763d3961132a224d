#pragma once

// Types a snippet in place of its keyword in whichever application the user is typing in: the
// keyboard monitor feeds every typed key into a buffer, and when the buffer ends with a keyword
// the keyword is erased with Delete keys and the snippet's text pasted through the clipboard,
// which is put back shortly afterwards. Never while this program has the keys or a password field
// has the focus. Main thread only.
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
    // A keyword matched and waits to be replaced until the keys can go out.
    struct Pending {
        quint64 generation = 0;
        QUuid snippetID;
        QString text;
        bool concealed = false;
        int length = 0;
    };
    void warn(const QString& text);
    void replace(const Pending& pending);

    const std::vector<KeywordExpansion::Entry>& entries();

    Environment m_environment;
    KeywordBuffer m_buffer;
    // The keyword table of the library as it stands: made on the first key after any change of
    // the library (the store says so), so each key costs only the match.
    std::optional<std::vector<KeywordExpansion::Entry>> m_entries;
    bool m_isListening = false;
    // The expansion waiting for the user to let go of a modifier; any key delivered meanwhile
    // reached the application before the Delete presses would, so it calls the expansion off.
    std::optional<Pending> m_pending;
    quint64 m_generation = 0;
};

} // namespace vl::snippets
