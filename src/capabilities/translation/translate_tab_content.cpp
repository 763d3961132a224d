#include "capabilities/translation/translate_tab_content.h"

#include "capabilities/translation/translate_tab_results.h"
#include "language/apertium_translator.h"

#include <QLocale>
#include <QPointer>

namespace vl::translation {

using language::TranslateFailure;
using language::TranslateResult;
using language::TranslationLanguagePair;
using language::TranslationLanguages;

TranslateTabContent::TranslateTabContent(Environment environment, QObject* parent)
    : QObject(parent), m_tab(QStringLiteral("translate")), m_environment(std::move(environment))
{
    if (m_environment.speaker) {
        connect(m_environment.speaker, &language::TranslationSpeaking::busyChanged, this,
                &TranslateTabContent::changed);
    }
    if (m_environment.recents) {
        connect(m_environment.recents, &RecentTranslations::recordsChanged, this, &TranslateTabContent::changed);
    }
}

TranslateTabContent::~TranslateTabContent()
{
    cancelWork();
}

TranslationLanguagePair TranslateTabContent::pair() const
{
    return m_environment.languagePair ? m_environment.languagePair() : TranslationLanguagePair::fallback();
}

std::optional<QString> TranslateTabContent::unavailableMessage() const
{
    if (!m_environment.translator)
        return missingEngineMessage();
    if (const auto reason = m_environment.translator->unavailableReason())
        return reason;
    if (m_environment.isEnabled && m_environment.isEnabled())
        return std::nullopt;
    return turnedOffMessage();
}

void TranslateTabContent::cancelWork()
{
    m_work.cancel();
    m_work = {};
    if (m_translationID != 0) {
        const quint64 id = m_translationID;
        m_translationID = 0;
        if (m_environment.translator)
            m_environment.translator->cancel(id);
    }
}

void TranslateTabContent::queryChanged(const QString& query)
{
    stopReading();
    cancelWork();
    const QString text = query.trimmed();
    if (unavailableMessage() || text.isEmpty()) {
        reset();
        return;
    }
    if (m_chosen && m_chosen->text != text)
        m_chosen.reset();
    if (m_request && m_request->text == text) {
        if (currentTranslationText(query) || m_failure) {
            // Translated already, or this very text failed: nothing is sent again.
            setTranslating(false);
            return;
        }
    }
    QPointer<TranslateTabContent> self(this);
    m_work = m_environment.scheduler->schedule(pause, [self, text] {
        if (self)
            self->translate(text);
    });
}

void TranslateTabContent::translate(const QString& text)
{
    language::TextTranslating* translator = m_environment.translator;
    if (!translator)
        return;
    Request request;
    if (m_chosen && m_chosen->text == text) {
        request = *m_chosen;
    } else {
        const TranslationLanguagePair languages = pair();
        const QString source = TranslationLanguages::detectLanguage(text, languages.mine);
        request = {text, source, automaticTarget(source, languages)};
    }
    m_request = request;
    m_failure.reset();
    m_needsDownload = false;
    setTranslating(true);
    Q_EMIT changed();

    QPointer<TranslateTabContent> self(this);
    const quint64 id = translator->translate(request.text, request.source, request.target,
                                             [self, request](const TranslateResult& result) {
                                                 if (!self)
                                                     return;
                                                 // A cancelled or superseded request changes nothing.
                                                 if (result.cancelled)
                                                     return;
                                                 self->m_translationID = 0;
                                                 if (self->m_request != request)
                                                     return;
                                                 if (result.text) {
                                                     self->m_translation = Translation{request, *result.text};
                                                 } else {
                                                     const TranslateFailure kind =
                                                         result.failure.value_or(TranslateFailure::failed);
                                                     self->m_translation.reset();
                                                     self->m_failure =
                                                         failureMessage(kind, request.source, request.target);
                                                     self->m_needsDownload = kind == TranslateFailure::notDownloaded;
                                                 }
                                                 self->setTranslating(false);
                                                 Q_EMIT self->changed();
                                             });
    // An answer given before translate() returned has already cleared the request.
    if (m_request == request && m_isTranslating)
        m_translationID = id;
}

QString TranslateTabContent::failureMessage(TranslateFailure kind, const QString& source, const QString& target)
{
    const QString sourceName = TranslationLanguages::displayName(source);
    const QString targetName = TranslationLanguages::displayName(target);
    switch (kind) {
    case TranslateFailure::unsupportedPair:
        return QStringLiteral("Can’t translate ") + sourceName + QStringLiteral(" into ") + targetName +
               QStringLiteral(" on this computer.");
    case TranslateFailure::notDownloaded: {
        const auto package = language::ApertiumTranslator::packageOf(TranslationLanguages::normalizedCode(source),
                                                                      TranslationLanguages::normalizedCode(target));
        return QStringLiteral("Install ") + package.value_or(QStringLiteral("the Apertium pair")) +
               QStringLiteral(" to translate ") + sourceName + QStringLiteral(" and ") + targetName +
               QStringLiteral(", then try again.");
    }
    case TranslateFailure::failed:
        break;
    }
    return QStringLiteral("Translation couldn’t be completed.");
}

std::optional<QString> TranslateTabContent::currentTranslationText(const QString& query) const
{
    if (m_translation && m_request && m_translation->request == *m_request && query.trimmed() == m_request->text)
        return m_translation->text;
    return std::nullopt;
}

std::optional<TranslateTabContent::Request> TranslateTabContent::currentRequest(const QString& query) const
{
    if (!unavailableMessage() && m_request && query.trimmed() == m_request->text)
        return m_request;
    return std::nullopt;
}

void TranslateTabContent::swapLanguages(const QString& query)
{
    if (const auto current = currentRequest(query))
        translateChosen({current->text, current->target, current->source});
}

std::vector<TranslationLanguages::Language> TranslateTabContent::targetChoices(const QString& query) const
{
    std::vector<TranslationLanguages::Language> choices;
    const auto current = currentRequest(query);
    if (!current)
        return choices;
    const QString source = TranslationLanguages::normalizedCode(current->source);
    const std::optional<QStringList> installed = installedTargets(source);
    for (const auto& language : TranslationLanguages::all()) {
        if (language.code != source && (!installed || installed->contains(language.code)))
            choices.push_back(language);
    }
    return choices;
}

std::optional<QStringList> TranslateTabContent::installedTargets(const QString& source) const
{
    if (!m_environment.installedPairs)
        return std::nullopt;
    const QString from = TranslationLanguages::normalizedCode(source);
    QStringList targets;
    for (const auto& [pairSource, pairTarget] : m_environment.installedPairs()) {
        const QString to = TranslationLanguages::normalizedCode(pairTarget);
        if (TranslationLanguages::normalizedCode(pairSource) == from && to != from && !targets.contains(to))
            targets << to;
    }
    return targets;
}

QString TranslateTabContent::automaticTarget(const QString& source, const TranslationLanguagePair& languages) const
{
    const QString from = TranslationLanguages::normalizedCode(source);
    const QString wanted = from == languages.mine ? languages.other : languages.mine;
    const std::optional<QStringList> installed = installedTargets(from);
    // The wanted one when it is installed, else the user's other language when that one is; else
    // the wanted one still, whose failure says so (the target menu offers what is installed).
    if (installed && !installed->contains(wanted)) {
        for (const QString& preferred : {languages.mine, languages.other}) {
            if (preferred != from && installed->contains(preferred))
                return preferred;
        }
    }
    return wanted;
}

void TranslateTabContent::chooseTarget(const QString& code, const QString& query)
{
    const auto current = currentRequest(query);
    if (!current || !TranslationLanguages::isSupported(code))
        return;
    const QString target = TranslationLanguages::normalizedCode(code);
    const QString source = TranslationLanguages::normalizedCode(current->source);
    if (target == source || target == TranslationLanguages::normalizedCode(current->target))
        return;
    const QString mine = pair().mine;
    if (source == mine &&
        TranslationLanguages::normalizedCode(TranslationLanguages::detectLanguage(current->text, mine)) == mine &&
        m_environment.setOtherLanguage)
        m_environment.setOtherLanguage(target);
    translateChosen({current->text, current->source, target});
}

void TranslateTabContent::translateChosen(const Request& request)
{
    m_chosen = request;
    cancelWork();
    QPointer<TranslateTabContent> self(this);
    const QString text = request.text;
    m_work = m_environment.scheduler->schedule(std::chrono::milliseconds(0), [self, text] {
        if (self)
            self->translate(text);
    });
}

void TranslateTabContent::reset()
{
    cancelWork();
    setTranslating(false);
    stopReading();
    const bool had = m_chosen || m_request || m_translation || m_failure || m_needsDownload;
    m_chosen.reset();
    m_request.reset();
    m_translation.reset();
    m_failure.reset();
    m_needsDownload = false;
    if (had)
        Q_EMIT changed();
}

void TranslateTabContent::setTranslating(bool translating)
{
    if (m_isTranslating == translating)
        return;
    m_isTranslating = translating;
    if (holdPaletteOpen)
        holdPaletteOpen(translating);
    Q_EMIT changed();
}

void TranslateTabContent::toggleReading(const QUuid& id)
{
    const auto& records = recents().records();
    const auto found = std::find_if(records.begin(), records.end(),
                                    [&id](const TranslationRecord& record) { return record.id == id; });
    if (found == records.end())
        return;
    const TranslationRecord record = *found;
    const bool wasReading = isReading(id);
    stopReading();
    if (wasReading)
        return;
    m_readingID = id;
    const int generation = m_readingGeneration;
    Q_EMIT changed();
    if (!m_environment.speaker)
        return;
    QPointer<TranslateTabContent> self(this);
    m_environment.speaker->speak(record.translatedText, record.targetLanguage,
                                 [self, generation, id](const std::optional<QString>& problem) {
                                     if (!self || self->m_readingGeneration != generation || !problem)
                                         return;
                                     self->m_readingID.reset();
                                     self->m_speechProblem = SpeechProblem{id, *problem};
                                     Q_EMIT self->changed();
                                 });
}

void TranslateTabContent::stopReading()
{
    ++m_readingGeneration;
    bool changedAny = false;
    if (m_speechProblem) {
        m_speechProblem.reset();
        changedAny = true;
    }
    if (m_readingID) {
        m_readingID.reset();
        changedAny = true;
        if (m_environment.speaker)
            m_environment.speaker->stop();
    }
    if (changedAny)
        Q_EMIT changed();
}

bool TranslateTabContent::isReading(const QUuid& id) const
{
    return m_readingID == id && m_environment.speaker && m_environment.speaker->isBusy();
}

std::optional<TranslationRecord> TranslateTabContent::selectedRecord(int row, const QString& query) const
{
    if (unavailableMessage() || !query.trimmed().isEmpty())
        return std::nullopt;
    const auto& records = recents().records();
    if (row < 0 || size_t(row) >= records.size())
        return std::nullopt;
    return records[size_t(row)];
}

std::optional<TranslateTabContent::RecordDetail> TranslateTabContent::recordDetail(int row, const QString& query) const
{
    const auto record = selectedRecord(row, query);
    if (!record)
        return std::nullopt;
    RecordDetail detail;
    detail.record = *record;
    detail.languages = TranslationLanguages::displayName(record->sourceLanguage) + QStringLiteral(" → ") +
                       TranslationLanguages::displayName(record->targetLanguage);
    const QLocale locale;
    const QDateTime local = record->savedAt.toLocalTime();
    // The locale's short time without seconds (some locales' short form keeps them).
    QString timeFormat = locale.timeFormat(QLocale::ShortFormat);
    timeFormat.remove(QStringLiteral(":ss")).remove(QStringLiteral(".ss"));
    detail.saved = locale.toString(local.date(), QLocale::ShortFormat) + QStringLiteral(", ") +
                   locale.toString(local.time(), timeFormat);
    detail.isReading = isReading(record->id);
    if (m_speechProblem && m_speechProblem->id == record->id)
        detail.speechProblem = m_speechProblem->message;
    return detail;
}

std::vector<QUuid> TranslateTabContent::recordIDs(const QString& query) const
{
    std::vector<QUuid> ids;
    if (unavailableMessage() || !query.trimmed().isEmpty())
        return ids;
    for (const TranslationRecord& record : recents().records())
        ids.push_back(record.id);
    return ids;
}

void TranslateTabContent::deleteRecord(const QUuid& id)
{
    if (m_readingID == id) {
        stopReading();
    } else if (m_speechProblem && m_speechProblem->id == id) {
        m_speechProblem.reset();
        Q_EMIT changed();
    }
    recents().remove(id);
}

int TranslateTabContent::rowCount(const QString& query) const
{
    if (unavailableMessage())
        return 0;
    if (query.trimmed().isEmpty())
        return int(recents().records().size());
    return currentTranslationText(query) ? 1 : 0;
}

std::optional<TranslationRecord> TranslateTabContent::saveCurrent(const QString& query)
{
    const auto text = currentTranslationText(query);
    if (!text || !m_request)
        return std::nullopt;
    return recents().save(m_request->text, *text, m_request->source, m_request->target);
}

void TranslateTabContent::activate(int row, const QString& query, const app::QuickSearchContentActions& actions)
{
    if (const auto record = selectedRecord(row, query)) {
        if (actions.copy)
            actions.copy(record->translatedText);
        return;
    }
    if (row != 0)
        return;
    if (saveCurrent(query)) {
        if (actions.clearQuery)
            actions.clearQuery();
        if (actions.selectRow)
            actions.selectRow(0);
    }
}

void TranslateTabContent::activateWithCommand(int row, const QString& query,
                                              const app::QuickSearchContentActions& actions)
{
    if (selectedRecord(row, query)) {
        activate(row, query, actions);
        return;
    }
    if (row != 0)
        return;
    if (const auto saved = saveCurrent(query)) {
        if (actions.paste)
            actions.paste(saved->translatedText, true);
    }
}

void TranslateTabContent::commandClick(int row, const QString& query, const app::QuickSearchContentActions& actions)
{
    activateWithCommand(row, query, actions);
}

void TranslateTabContent::copy(int row, const QString& query, const app::QuickSearchContentActions& actions)
{
    if (const auto record = selectedRecord(row, query); record && actions.copy)
        actions.copy(record->translatedText);
}

void TranslateTabContent::paste(int row, const QString& query, const app::QuickSearchContentActions& actions)
{
    if (const auto record = selectedRecord(row, query); record && actions.paste)
        actions.paste(record->translatedText, true);
}

bool TranslateTabContent::canPaste(int row, const QString& query) const
{
    (void)row;
    (void)query;
    return false;
}

std::optional<app::QuickSearchPlayback> TranslateTabContent::playback(int row, const QString& query) const
{
    const auto record = selectedRecord(row, query);
    if (!record)
        return std::nullopt;
    QPointer<TranslateTabContent> self(const_cast<TranslateTabContent*>(this));
    const QUuid id = record->id;
    return app::QuickSearchPlayback{
        .title = isReading(id) ? QStringLiteral("Stop Reading") : QStringLiteral("Read Aloud"),
        .toggle =
            [self, id] {
                if (self)
                    self->toggleReading(id);
            },
        .listsInFooter = true,
    };
}

bool TranslateTabContent::deleteRow(int row, const QString& query)
{
    (void)row;
    (void)query;
    return false;
}

std::optional<app::QuickSearchDeletionConfirmation> TranslateTabContent::deletionConfirmation(int row,
                                                                                               const QString& query) const
{
    const auto record = selectedRecord(row, query);
    if (!record)
        return std::nullopt;
    QPointer<TranslateTabContent> self(const_cast<TranslateTabContent*>(this));
    const QUuid id = record->id;
    return app::QuickSearchDeletionConfirmation{
        .title = QStringLiteral("Delete this translation?"),
        .message = QStringLiteral("It will be removed from this computer."),
        .deleteAction =
            [self, id] {
                if (self)
                    self->deleteRecord(id);
            },
        .confirmTitle = QStringLiteral("Delete"),
    };
}

app::QuickSearchFooterActions TranslateTabContent::footerActions(int row, const QString& query) const
{
    if (selectedRecord(row, query))
        return {QStringLiteral("Copy"), {core::QuickSearchKeyAction::deleteAction(QStringLiteral("Delete"))}};
    if (currentTranslationText(query))
        return {QStringLiteral("Save"),
                {core::QuickSearchKeyAction{QStringLiteral("Save and Paste"), {QStringLiteral("⌘"), QStringLiteral("↵")}, false}}};
    return {};
}

void TranslateTabContent::performCommandKey(const QString& character, int row, const QString& query,
                                            const app::QuickSearchContentActions& actions)
{
    (void)row;
    (void)actions;
    if (character == QLatin1String("t"))
        swapLanguages(query);
}

void TranslateTabContent::didBecomeCurrent(const app::QuickSearchContentActions& actions)
{
    (void)actions;
    // Pairs installed since the last look count from now on.
    if (m_environment.translator)
        m_environment.translator->refresh();
    reset();
}

void TranslateTabContent::didStopBeingCurrent()
{
    cancelWork();
    setTranslating(false);
    stopReading();
}

QWidget* TranslateTabContent::resultsView(const app::QuickSearchContentContext& context)
{
    QPointer<TranslateTabContent> self(this);
    const auto clickRow = context.clickRow;
    auto click = [self, clickRow](const core::QuickSearchClick& click, const TranslationRecord& record) {
        if (!self || !clickRow)
            return;
        const QUuid id = record.id;
        clickRow(click, [self, id](const QString& query) -> std::optional<int> {
            if (!self)
                return std::nullopt;
            const auto ids = self->recordIDs(query);
            const auto found = std::find(ids.begin(), ids.end(), id);
            if (found == ids.end())
                return std::nullopt;
            return int(found - ids.begin());
        });
    };
    return new TranslateTabResults(*this, context.query, context.selection, context.actions, std::move(click));
}

} // namespace vl::translation
