#include "capabilities/dictation/tab/local_dictation_translation_view.h"

#include "capabilities/dictation/tab/audio_transport_view.h"
#include "language/translated_speech_player.h"
#include "quicksearch/views/quick_search_pill_button_style.h"
#include "support/scheduler.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace vl::dictation {

using language::TranslationLanguages;

namespace {

QLabel* translationCaption(const QString& text, QWidget* parent, int pixelSize = 11)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    label->setFont(font);
    label->setWordWrap(true);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

QPushButton* translationPill(const QString& title, const QString& symbol, bool showsIcon, bool isCircular, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    button->setProperty("systemImage", symbol);
    button->setFocusPolicy(Qt::NoFocus);
    quicksearch::QuickSearchPillButtonStyle{quicksearch::QuickSearchPillButtonStyle::Size::compact, showsIcon, isCircular}
        .apply(*button);
    return button;
}

const QString translationWarningStyle = QStringLiteral("color: rgb(255, 149, 0);");

} // namespace

QStringList LocalDictationTranslationView::candidates(const QString& guess, const QString& recordedLanguage)
{
    if (guess == recordedLanguage)
        return {guess};
    return {guess, recordedLanguage};
}

LocalDictationTranslationView::Targets LocalDictationTranslationView::loadTargets(
    const QString& sourceText, const QString& recordedLanguage,
    const std::vector<std::pair<QString, QString>>& installedPairs, const language::TranslationLanguagePair& pair)
{
    const QString guess = TranslationLanguages::detectLanguage(sourceText, recordedLanguage);
    for (const QString& candidate : candidates(guess, recordedLanguage)) {
        const QString source = TranslationLanguages::normalizedCode(candidate);
        QStringList targets;
        for (const auto& [from, to] : installedPairs) {
            const QString target = TranslationLanguages::normalizedCode(to);
            if (TranslationLanguages::normalizedCode(from) == source && !targets.contains(target))
                targets << target;
        }
        targets = TranslationLanguages::excluding(targets, source);
        if (targets.isEmpty())
            continue;
        std::stable_sort(targets.begin(), targets.end(), [](const QString& left, const QString& right) {
            return TranslationLanguages::displayName(left).localeAwareCompare(TranslationLanguages::displayName(right)) < 0;
        });
        return Targets{source, targets, TranslationLanguages::bestMatch(source, targets, pair).value_or(QString())};
    }
    return {};
}

LocalDictationTranslationView::LocalDictationTranslationView(QString sourceText, QString recordedLanguage,
                                                             const DictationTranslation& environment,
                                                             std::function<void()> close, QWidget* parent)
    : QWidget(parent), m_sourceText(std::move(sourceText)), m_recordedLanguage(std::move(recordedLanguage)),
      m_environment(environment), m_closeAction(std::move(close))
{
    setObjectName(QStringLiteral("palette.dictation.translation"));
    if (m_environment.makeSpeaker)
        m_speaker = m_environment.makeSpeaker();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(12);

    // Header: "Translate to", the target menu, Translate, and the close button at the end.
    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    auto* title = new QLabel(QStringLiteral("Translate to"), this);
    QFont titleFont = title->font();
    titleFont.setPixelSize(13);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    header->addWidget(title);
    m_picker = new QComboBox(this);
    m_picker->setObjectName(QStringLiteral("palette.dictation.translation.target"));
    m_picker->setAccessibleName(QStringLiteral("Target language"));
    m_picker->setMaximumWidth(220);
    m_picker->setFocusPolicy(Qt::NoFocus);
    connect(m_picker, &QComboBox::activated, this, [this](int index) {
        if (!m_updating && index >= 0)
            chooseTarget(m_picker->itemData(index).toString());
    });
    header->addWidget(m_picker);
    m_translate = translationPill(QStringLiteral("Translate"), QString(), false, false, this);
    m_translate->setObjectName(QStringLiteral("palette.dictation.translation.translate"));
    connect(m_translate, &QPushButton::clicked, this, &LocalDictationTranslationView::translate);
    header->addWidget(m_translate);
    header->addStretch(1);
    m_close = translationPill(QString(), QStringLiteral("xmark"), true, true, this);
    m_close->setObjectName(QStringLiteral("palette.dictation.translation.close"));
    m_close->setToolTip(QStringLiteral("Close translation"));
    m_close->setAccessibleName(QStringLiteral("Close translation"));
    connect(m_close, &QPushButton::clicked, this, [this] {
        if (m_closeAction)
            m_closeAction();
    });
    header->addWidget(m_close);
    column->addLayout(header);

    m_loading = translationCaption(QStringLiteral("Loading supported languages…"), this);
    m_loading->setObjectName(QStringLiteral("palette.dictation.translation.loading"));
    column->addWidget(m_loading);

    // The result: the text, the speech line and Copy Translation.
    m_resultBlock = new QWidget(this);
    auto* block = new QVBoxLayout(m_resultBlock);
    block->setContentsMargins(0, 0, 0, 0);
    block->setSpacing(8);
    m_result = new QLabel(m_resultBlock);
    m_result->setObjectName(QStringLiteral("palette.dictation.translation.text"));
    m_result->setWordWrap(true);
    m_result->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont resultFont = m_result->font();
    resultFont.setPixelSize(15);
    m_result->setFont(resultFont);
    block->addWidget(m_result);
    m_speechLine = new QVBoxLayout;
    m_speechLine->setSpacing(0);
    m_preparing = translationCaption(QStringLiteral("Preparing translated audio…"), m_resultBlock);
    m_speechLine->addWidget(m_preparing);
    block->addLayout(m_speechLine);
    auto* copyRow = new QHBoxLayout;
    copyRow->addStretch(1);
    m_copy = translationPill(QStringLiteral("Copy Translation"), QStringLiteral("doc.on.doc"), true, false, m_resultBlock);
    m_copy->setObjectName(QStringLiteral("palette.dictation.translation.copy"));
    connect(m_copy, &QPushButton::clicked, this, [this] {
        if (m_translated && m_environment.copy)
            m_environment.copy(*m_translated);
    });
    copyRow->addWidget(m_copy);
    block->addLayout(copyRow);
    column->addWidget(m_resultBlock);

    m_errorLabel = translationCaption(QString(), this);
    m_errorLabel->setObjectName(QStringLiteral("palette.dictation.translation.error"));
    m_errorLabel->setStyleSheet(translationWarningStyle);
    column->addWidget(m_errorLabel);
    m_speechError = translationCaption(QString(), this);
    m_speechError->setStyleSheet(translationWarningStyle);
    column->addWidget(m_speechError);
    auto* note = translationCaption(footnote(), this, 10);
    note->setObjectName(QStringLiteral("palette.dictation.translation.footnote"));
    column->addWidget(note);

    if (m_speaker)
        connect(m_speaker.get(), &language::TranslatedSpeechPlayer::changed, this, &LocalDictationTranslationView::refresh);
    if (m_speaker) {
        auto& playback = m_speaker->playback();
        connect(&playback, &speech::DictationAudioPlayer::isPlayingChanged, this, &LocalDictationTranslationView::refresh);
        connect(&playback, &speech::DictationAudioPlayer::progressChanged, this, &LocalDictationTranslationView::refresh);
        connect(&playback, &speech::DictationAudioPlayer::playbackRateChanged, this, &LocalDictationTranslationView::refresh);
    }
    refresh();
}

LocalDictationTranslationView::~LocalDictationTranslationView()
{
    if (m_isTranslating && m_environment.translator)
        m_environment.translator->cancel(m_request);
    if (m_speaker)
        m_speaker->stop();
}

void LocalDictationTranslationView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_loadStarted)
        return;
    m_loadStarted = true;
    // The loading line shows first; the languages are read once the view is up.
    QPointer<LocalDictationTranslationView> self(this);
    const auto run = [self] {
        if (self)
            self->load();
    };
    if (m_environment.scheduler)
        m_environment.scheduler->schedule(std::chrono::milliseconds(0), run);
    else
        QTimer::singleShot(0, this, run);
}

void LocalDictationTranslationView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous())
        return;
    // The panel closed or the pane went: a translation under way is dropped without a message,
    // and speech stops.
    if (m_isTranslating) {
        m_isTranslating = false;
        if (m_environment.translator)
            m_environment.translator->cancel(m_request);
    }
    if (m_speaker)
        m_speaker->stop();
    refresh();
}

void LocalDictationTranslationView::load()
{
    const auto pairs = m_environment.translator && m_environment.installedPairs ? m_environment.installedPairs()
                                                                                 : std::vector<std::pair<QString, QString>>{};
    const language::TranslationLanguagePair pair =
        m_environment.pair ? m_environment.pair() : language::TranslationLanguagePair::fallback();
    const Targets found = loadTargets(m_sourceText, m_recordedLanguage, pairs, pair);
    m_source = found.source;
    m_targets = found.targets;
    m_target = found.preselected;
    m_hasLoadedTargets = true;
    refresh();
}

void LocalDictationTranslationView::chooseTarget(const QString& code)
{
    if (code == m_target || !m_targets.contains(code))
        return;
    m_target = code;
    targetChanged();
    refresh();
}

void LocalDictationTranslationView::targetChanged()
{
    // The translated text stays until the next translation; its speech does not.
    if (m_speaker)
        m_speaker->stop();
}

void LocalDictationTranslationView::translate()
{
    if (m_target.isEmpty() || !m_source || m_isTranslating)
        return;
    if (m_speaker)
        m_speaker->stop();
    m_isTranslating = true;
    m_translated.reset();
    m_error.reset();
    refresh();
    if (!m_environment.translator) {
        finished(m_request, language::TranslateResult::failedWith(language::TranslateFailure::failed));
        return;
    }
    QPointer<LocalDictationTranslationView> self(this);
    auto* translator = m_environment.translator;
    // The id is known only once translate() returns; the answer never comes inside the call.
    auto request = std::make_shared<quint64>(0);
    *request = translator->translate(m_sourceText, *m_source, m_target, [self, request](const language::TranslateResult& result) {
        if (self)
            self->finished(*request, result);
    });
    m_request = *request;
}

void LocalDictationTranslationView::finished(quint64 request, const language::TranslateResult& result)
{
    // Cancelled (closed, gone, or superseded): whoever cancelled it has set the state.
    if (result.cancelled || request != m_request || !m_isTranslating)
        return;
    if (result.text) {
        m_translated = *result.text;
        m_error.reset();
        if (m_speaker) {
            QPointer<LocalDictationTranslationView> self(this);
            // Translating… stays until the speech file is ready or has failed.
            m_speaker->prepare(*result.text, m_target, [self](const std::optional<QString>&) {
                if (!self)
                    return;
                self->m_isTranslating = false;
                self->refresh();
            });
        } else {
            m_isTranslating = false;
        }
    } else {
        if (m_speaker)
            m_speaker->stop();
        m_error = failureMessage();
        m_isTranslating = false;
    }
    refresh();
}

void LocalDictationTranslationView::refresh()
{
    m_updating = true;
    m_picker->clear();
    for (const QString& code : m_targets)
        m_picker->addItem(TranslationLanguages::displayName(code), code);
    m_picker->setCurrentIndex(int(m_targets.indexOf(m_target)));
    m_picker->setEnabled(!m_targets.isEmpty() && !m_isTranslating);
    m_translate->setText(m_isTranslating ? QStringLiteral("Translating…") : QStringLiteral("Translate"));
    m_translate->setEnabled(!m_target.isEmpty() && !m_isTranslating);
    // The pill's width follows its title.
    if (const auto* style = quicksearch::QuickSearchPillButtonStyle::of(*m_translate)) {
        const quicksearch::QuickSearchPillButtonStyle kept = *style;
        kept.apply(*m_translate);
    }

    if (!m_hasLoadedTargets) {
        m_loading->setText(QStringLiteral("Loading supported languages…"));
        m_loading->show();
    } else if (m_targets.isEmpty()) {
        m_loading->setText(untranslatableNote());
        m_loading->show();
    } else {
        m_loading->hide();
    }

    m_resultBlock->setVisible(m_translated.has_value());
    m_result->setText(m_translated.value_or(QString()));
    const bool preparing = m_speaker && m_speaker->isPreparing();
    m_preparing->setVisible(preparing);
    const std::optional<QString> audio = m_speaker && !preparing ? m_speaker->audioPath() : std::nullopt;
    if (audio && !m_transport) {
        QPointer<LocalDictationTranslationView> self(this);
        m_transport = new AudioTransportView(
            [self] {
                if (!self || !self->m_speaker || !self->m_speaker->audioPath())
                    return;
                const QString path = *self->m_speaker->audioPath();
                self->m_speaker->playback().togglePlayback(QFileInfo(path).fileName(), path);
            },
            [self](float rate) {
                if (self && self->m_speaker)
                    self->m_speaker->playback().setPlaybackRate(rate);
            },
            m_resultBlock);
        m_speechLine->addWidget(m_transport);
    } else if (!audio && m_transport) {
        delete m_transport;
        m_transport = nullptr;
    }
    if (m_transport && audio) {
        auto& playback = m_speaker->playback();
        const QString id = QFileInfo(*audio).fileName();
        m_transport->update(AudioTransportView::State{
            .isPlaying = playback.activeEntry() == id && playback.isPlaying(),
            .progress = playback.entryProgress(id),
            .duration = m_speaker->duration(),
            .playbackRate = playback.playbackRate(),
            .hasAudio = true,
            .audioURL = audio,
        });
    }

    m_errorLabel->setVisible(m_error.has_value());
    m_errorLabel->setText(m_error.value_or(QString()));
    const std::optional<QString> speechError = m_speaker ? m_speaker->lastError() : std::nullopt;
    m_speechError->setVisible(speechError.has_value());
    m_speechError->setText(speechError.value_or(QString()));
    // Lines come and go: the block takes its new height at once, not a turn later.
    layout()->activate();
    m_updating = false;
    Q_EMIT stateChanged();
}

void LocalDictationTranslationView::paintEvent(QPaintEvent* event)
{
    (void)event;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 26));
    painter.drawRoundedRect(QRectF(rect()), 10, 10);
}

} // namespace vl::dictation
