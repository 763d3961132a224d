#include "capabilities/snippets/expansion/keyword_expansion_controller.h"

#include "framework/notices/notch_notice_presenting.h"
#include "capabilities/snippets/store/snippet_store.h"
#include "platform/ui/system_color.h"
#include "support/main_thread.h"

#include <QPointer>

namespace vl::snippets {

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
    if (m_isListening && m_environment.monitor)
        m_environment.monitor->stop();
}

void KeywordExpansionController::setListening(bool listening)
{
    if (listening == m_isListening)
        return;
    m_buffer.typed.clear();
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
    // A key reached the application while an expansion waited for the user's hand: Delete presses
    // sent now would erase it instead of the keyword. The keyword stays as typed.
    m_pending.reset();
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
    // Mostly at once; while the user still holds a modifier (the Shift of the keyword's last
    // character), once they let go, unless they typed on meanwhile.
    m_environment.replacer->whenReadyToType([self = QPointer<KeywordExpansionController>(this), generation = m_generation] {
        if (!self || !self->m_pending || self->m_pending->generation != generation)
            return;
        const Pending pending = std::move(*self->m_pending);
        self->m_pending.reset();
        self->replace(pending);
    });
}

void KeywordExpansionController::replace(const Pending& pending)
{
    if (m_environment.monitor->isMissingKeys())
        return;
    try {
        m_environment.replacer->deleteBackward(pending.length);
    } catch (const std::exception&) {
        return;
    }
    ExpansionClipboard& clipboard = m_environment.clipboard;
    if (clipboard.keepForRestore)
        clipboard.keepForRestore();
    const qint64 countBefore = clipboard.changeCount ? clipboard.changeCount() : 0;
    try {
        m_environment.replacer->paste(pending.text, pending.concealed);
    } catch (const std::exception&) {
        // The keyword is gone already: say so rather than lose it without a word.
        if (clipboard.changeCount && clipboard.changeCount() != countBefore && clipboard.scheduleRestore)
            clipboard.scheduleRestore();
        warn(QStringLiteral("Couldn\u2019t paste the snippet"));
        return;
    }
    if (clipboard.scheduleRestore)
        clipboard.scheduleRestore();
    m_environment.store->recordUse(pending.snippetID);
}

} // namespace vl::snippets
