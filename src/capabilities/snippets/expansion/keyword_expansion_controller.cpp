#include "capabilities/snippets/expansion/keyword_expansion_controller.h"

#include "framework/notices/notch_notice_presenting.h"
#include "capabilities/snippets/store/snippet_store.h"
#include "platform/ui/system_color.h"
#include "support/log.h"
#include "support/main_thread.h"

#include <QPointer>

namespace vl::snippets {

namespace {

const support::Log& expansionLog()
{
    static const support::Log instance(QStringLiteral("snippets"));
    return instance;
}

} // namespace

KeywordExpansionController::KeywordExpansionController(Environment environment, QObject* parent)
    : QObject(parent)
    , m_environment(std::move(environment))
{
    if (m_environment.store)
        connect(m_environment.store, &SnippetStore::snippetsChanged, this, [this] { m_entries.reset(); });
}

const std::vector<KeywordExpansion::Entry>& KeywordExpansionController::entries()
{
    if (!m_entries)
        m_entries = KeywordExpansion::entries(m_environment.store->snippets());
    return *m_entries;
}

KeywordExpansionController::~KeywordExpansionController()
{
    if (m_pending)
        callOff();
    if (m_holders > 0 && m_environment.hold)
        m_environment.hold->release();
    if (m_isListening && m_environment.monitor)
        m_environment.monitor->stop();
}

void KeywordExpansionController::setListening(bool listening)
{
    if (listening == m_isListening)
        return;
    m_buffer.typed.clear();
    if (m_pending)
        callOff();
    if (!listening) {
        m_environment.monitor->stop();
        m_isListening = false;
        Q_EMIT isListeningChanged();
        return;
    }
    if (!m_environment.monitor->start())
        return;
    m_isListening = true;
    Q_EMIT isListeningChanged();
}

void KeywordExpansionController::warn(const QString& text)
{
    if (m_environment.notices)
        m_environment.notices->notify(text, QStringLiteral("exclamationmark.triangle.fill"),
                                      platform::systemColor(platform::SystemColor::orange, true));
}

void KeywordExpansionController::handle(const foundation::TypedKey& key)
{
    if (m_pending) {
        if (m_pending->phase == Pending::Phase::catchingUp) {
            // The application got this key before the user's keys were held.
            if (key.kind == foundation::TypedKey::Kind::characters) {
                m_pending->typedAfter += key.text;
                ++m_pending->keysAfter;
            } else if (key.kind == foundation::TypedKey::Kind::deleteBackward && !m_pending->typedAfter.isEmpty()) {
                // A quick correction of what followed the keyword: the application erased that
                // character, so one fewer goes with the keyword, and the Delete is typed again
                // with the keys it followed.
                m_pending->typedAfter = KeywordExpansion::withoutLastCharacter(m_pending->typedAfter);
                ++m_pending->keysAfter;
            } else {
                m_pending->spoiled = true;
            }
            return;
        }
        // A key reached the application while an expansion waited for the user's hand: Delete
        // presses sent now would erase it instead of the keyword. The keyword stays as typed.
        callOff();
    }
    const std::optional<KeywordBuffer::Match> match = m_buffer.input(key, entries());
    // Typing: the clipboard an expansion would keep is read ahead, off the keys' path.
    if (key.kind == foundation::TypedKey::Kind::characters && m_environment.clipboard.prepare && !m_entries->empty())
        m_environment.clipboard.prepare();
    if (!match)
        return;
    if (m_environment.typingIsInVellumet())
        return;
    if (m_environment.secureInputEnabled())
        return;
    const std::optional<Snippet> snippet = m_environment.store->snippet(match->snippetID);
    if (!snippet)
        return;
    QString text = snippet->text;
    if (snippet->isSensitive) {
        std::optional<QString> stored;
        try {
            stored = m_environment.store->secrets().text(snippet->id);
        } catch (const std::exception&) {
        }
        if (!stored) {
            warn(QStringLiteral("Couldn\u2019t read this snippet from the keyring"));
            return;
        }
        text = *stored;
    }
    m_pending = Pending{++m_generation, snippet->id, text, snippet->isSensitive, match->length};
    // The user's next keys are held from here on, so that they land after the snippet; the keys
    // that reached the application before the hold took effect come in first.
    const QPointer<KeywordExpansionController> self(this);
    const quint64 generation = m_generation;
    if (m_environment.hold) {
        m_pending->phase = Pending::Phase::catchingUp;
        m_pending->holdsKeys = true;
        ++m_holders;
        if (!m_environment.hold->hold([self, generation](bool complete) {
                if (self)
                    self->caughtUp(generation, complete);
            })) {
            --m_holders;
            m_pending->phase = Pending::Phase::waitingToType;
            m_pending->holdsKeys = false;
        } else {
            return;
        }
    }
    caughtUp(generation, true);
}

void KeywordExpansionController::caughtUp(quint64 generation, bool complete)
{
    if (!m_pending || m_pending->generation != generation)
        return;
    if (!complete) {
        callOff();
        return;
    }
    if (m_pending->spoiled) {
        // Which keys are not said: they may be a password's.
        expansionLog().info(QStringLiteral("keyword expansion called off: the application got other keys first"));
        callOff();
        return;
    }
    m_pending->phase = Pending::Phase::waitingToType;
    // Mostly at once; while the user still holds a modifier (the Shift of the keyword's last
    // character), once they let go, unless a key reached the application meanwhile.
    const QPointer<KeywordExpansionController> self(this);
    m_environment.replacer->whenReadyToType([self, generation] {
        if (!self || !self->m_pending || self->m_pending->generation != generation)
            return;
        const Pending pending = std::move(*self->m_pending);
        self->m_pending.reset();
        self->replace(pending);
    });
}

void KeywordExpansionController::callOff()
{
    if (!m_pending)
        return;
    const bool heldKeys = m_pending->holdsKeys;
    m_pending.reset();
    if (heldKeys)
        releaseKeys();
}

void KeywordExpansionController::releaseKeys()
{
    if (m_holders <= 0)
        return;
    if (--m_holders == 0 && m_environment.hold)
        m_environment.hold->release();
}

void KeywordExpansionController::replace(const Pending& pending)
{
    const bool pasted = typeSnippet(pending);
    if (!pending.holdsKeys)
        return;
    if (!pasted) {
        releaseKeys();
        return;
    }
    // The keys typed meanwhile follow the text once the application has it.
    const QPointer<KeywordExpansionController> self(this);
    m_environment.replacer->whenPasteArrives([self] {
        if (self)
            self->releaseKeys();
    });
}

bool KeywordExpansionController::typeSnippet(const Pending& pending)
{
    if (m_environment.monitor->isMissingKeys())
        return false;
    // What the application got after the keyword goes after the snippet.
    const int after = KeywordExpansion::characterCount(pending.typedAfter);
    const int erased = pending.length + after;
    try {
        m_environment.replacer->deleteBackward(erased);
    } catch (const std::exception&) {
        return false;
    }
    // Typed again rather than pasted where the keys are known: an application may treat pasted
    // text differently (an address bar trims the spaces around it).
    const bool typedAgain = pending.holdsKeys && m_environment.hold->typeAgainFirst(pending.keysAfter);
    expansionLog().info(QStringLiteral("keyword expansion erases=%1 typed-after=%2 typed-again=%3 held=%4")
                            .arg(erased)
                            .arg(after)
                            .arg(int(typedAgain))
                            .arg(int(pending.holdsKeys)));
    ExpansionClipboard& clipboard = m_environment.clipboard;
    if (clipboard.keepForRestore)
        clipboard.keepForRestore();
    const qint64 countBefore = clipboard.changeCount ? clipboard.changeCount() : 0;
    try {
        m_environment.replacer->paste(typedAgain ? pending.text : pending.text + pending.typedAfter,
                                      pending.concealed);
    } catch (const std::exception&) {
        // The keyword is gone already: say so rather than lose it without a word.
        if (clipboard.changeCount && clipboard.changeCount() != countBefore && clipboard.scheduleRestore)
            clipboard.scheduleRestore();
        warn(QStringLiteral("Couldn\u2019t paste the snippet"));
        return false;
    }
    if (clipboard.scheduleRestore)
        clipboard.scheduleRestore();
    m_environment.store->recordUse(pending.snippetID);
    return true;
}

} // namespace vl::snippets
