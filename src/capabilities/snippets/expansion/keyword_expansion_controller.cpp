#include "capabilities/snippets/expansion/keyword_expansion_controller.h"

#include "framework/notices/notch_notice_presenting.h"
#include "capabilities/snippets/store/snippet_store.h"
#include "platform/ui/system_color.h"
#include "support/main_thread.h"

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
    const std::optional<KeywordBuffer::Match> match = m_buffer.input(key, entries());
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
    if (m_environment.monitor->isMissingKeys())
        return;
    try {
        m_environment.replacer->deleteBackward(match->length);
    } catch (const std::exception&) {
        return;
    }
    ExpansionClipboard& clipboard = m_environment.clipboard;
    if (clipboard.keepForRestore)
        clipboard.keepForRestore();
    const qint64 countBefore = clipboard.changeCount ? clipboard.changeCount() : 0;
    try {
        m_environment.replacer->paste(text, snippet->isSensitive);
    } catch (const std::exception&) {
        // The keyword is gone already: say so rather than lose it without a word.
        if (clipboard.changeCount && clipboard.changeCount() != countBefore && clipboard.scheduleRestore)
            clipboard.scheduleRestore();
        warn(QStringLiteral("Couldn\u2019t paste the snippet"));
        return;
    }
    if (clipboard.scheduleRestore)
        clipboard.scheduleRestore();
    m_environment.store->recordUse(snippet->id);
}

} // namespace vl::snippets
