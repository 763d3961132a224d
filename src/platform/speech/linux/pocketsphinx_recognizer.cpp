#include "platform/speech/linux/pocketsphinx_recognizer.h"

#include "platform/speech/speech_engine.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <pocketsphinx.h>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace vl::platform {

struct PocketSphinxRecognizer::Decoder {
    QString locale;
    cmd_ln_t* config = nullptr;
    ps_decoder_t* decoder = nullptr;
    ~Decoder()
    {
        if (decoder)
            ps_free(decoder);
        if (config)
            cmd_ln_free_r(config);
    }
};

namespace {

class SphinxTask final : public RecognitionTask {
public:
    explicit SphinxTask(std::shared_ptr<std::atomic<bool>> cancelled) : m_cancelled(std::move(cancelled)) {}
    ~SphinxTask() override = default; // released, not cancelled: the recognition runs out
    void cancel() override { m_cancelled->store(true); }

private:
    std::shared_ptr<std::atomic<bool>> m_cancelled;
};

bool isFiller(const QString& word)
{
    return word.isEmpty() || word.startsWith(QLatin1Char('<')) || word.startsWith(QLatin1Char('['))
        || word.startsWith(QLatin1String("++"));
}

// "forward(2)" → "forward"
QString plainWord(QString word)
{
    static const QRegularExpression alternate(QStringLiteral("\\(\\d+\\)$"));
    return word.remove(alternate);
}

RecognitionResult resultOf(ps_decoder_t* decoder, bool isFinal)
{
    RecognitionResult result;
    result.isFinal = isFinal;
    int32 score = 0;
    int frameRate = 100;
    for (ps_seg_t* segment = ps_seg_iter(decoder); segment; segment = ps_seg_next(segment)) {
        const QString word = plainWord(QString::fromUtf8(ps_seg_word(segment)));
        if (isFiller(word))
            continue;
        int start = 0;
        int end = 0;
        ps_seg_frames(segment, &start, &end);
        result.segments.append({word, double(start) / frameRate, double(end + 1 - start) / frameRate});
    }
    const char* hypothesis = ps_get_hyp(decoder, &score);
    QStringList words;
    for (const auto& segment : result.segments)
        words << segment.word;
    result.text = hypothesis ? words.join(QLatin1Char(' ')) : QString();
    return result;
}

} // namespace

PocketSphinxRecognizer::PocketSphinxRecognizer(QString modelRoot, std::chrono::seconds idleUnload,
                                               const AudioFileReading* reader)
    : m_modelRoot(std::move(modelRoot)), m_idleUnload(idleUnload), m_reader(reader)
{
    m_worker = std::thread([this] { work(); });
}

PocketSphinxRecognizer::~PocketSphinxRecognizer()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_worker.join();
}

QString PocketSphinxRecognizer::localeFolder(const QString& locale) const
{
    return m_modelRoot + QLatin1Char('/') + locale.toLower().replace(QLatin1Char('_'), QLatin1Char('-'));
}

QStringList PocketSphinxRecognizer::supportedLocales() const
{
    QStringList locales;
    for (const QString& name : QDir(m_modelRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QStringList parts = name.split(QLatin1Char('-'));
        if (parts.size() == 2 && QFileInfo(m_modelRoot + QLatin1Char('/') + name + QLatin1Char('/') + name).isDir())
            locales << parts[0] + QLatin1Char('-') + parts[1].toUpper();
    }
    return locales;
}

bool PocketSphinxRecognizer::supportsOnDeviceRecognition(const QString& locale) const
{
    const QString folder = localeFolder(locale);
    const QString name = QFileInfo(folder).fileName();
    return QFileInfo(folder + QLatin1Char('/') + name).isDir() && QFileInfo(folder + QLatin1Char('/') + name + QStringLiteral(".lm.bin")).isFile();
}

bool PocketSphinxRecognizer::isDecoderLoaded() const
{
    std::lock_guard lock(m_mutex);
    return m_loaded;
}

void PocketSphinxRecognizer::post(std::function<void()> job)
{
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_all();
}

void PocketSphinxRecognizer::work()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_mutex);
            const bool woke = m_wake.wait_for(lock, m_idleUnload, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_stopping && m_jobs.empty())
                break;
            if (!woke) {
                // Idle: the decoder's memory goes back.
                lock.unlock();
                m_decoder.reset();
                lock.lock();
                m_loaded = false;
                continue;
            }
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        job();
    }
    m_decoder.reset();
}

PocketSphinxRecognizer::Decoder* PocketSphinxRecognizer::decoderFor(const QString& locale)
{
    if (m_decoder && m_decoder->locale == locale)
        return m_decoder.get();
    m_decoder.reset();
    const QString folder = localeFolder(locale);
    const QString name = QFileInfo(folder).fileName();
    auto decoder = std::make_unique<Decoder>();
    decoder->locale = locale;
    const QByteArray hmm = QFile::encodeName(folder + QLatin1Char('/') + name);
    const QByteArray lm = QFile::encodeName(folder + QLatin1Char('/') + name + QStringLiteral(".lm.bin"));
    const QByteArray dict = QFile::encodeName(folder + QStringLiteral("/cmudict-") + name + QStringLiteral(".dict"));
    // Its log would go to stderr without a file.
    decoder->config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-lm", lm.constData(), "-dict",
                                  dict.constData(), "-logfn", "/dev/null", nullptr);
    if (!decoder->config)
        return nullptr;
    decoder->decoder = ps_init(decoder->config);
    if (!decoder->decoder)
        return nullptr;
    m_decoder = std::move(decoder);
    std::lock_guard lock(m_mutex);
    m_loaded = true;
    return m_decoder.get();
}

void PocketSphinxRecognizer::prepare(const QString& locale)
{
    post([this, locale] { decoderFor(locale); });
}

void PocketSphinxRecognizer::recogniseSamples(const QString& locale, const std::vector<qint16>& samples,
                                              const Handler& handler, const std::function<bool()>& cancelled)
{
    Decoder* loaded = decoderFor(locale);
    if (!loaded) {
        handler(std::nullopt, QStringLiteral("The speech model for %1 could not be loaded.").arg(locale));
        return;
    }
    ps_decoder_t* decoder = loaded->decoder;
    // Frames count from the start of this file.
    ps_start_stream(decoder);
    ps_start_utt(decoder);
    bool wasInSpeech = false;
    QString lastPartial;
    QString lastText;
    constexpr size_t block = 1600; // 0.1 s
    for (size_t at = 0; at < samples.size(); at += block) {
        if (cancelled())
            break;
        const size_t count = std::min(block, samples.size() - at);
        ps_process_raw(decoder, samples.data() + at, count, FALSE, FALSE);
        const bool inSpeech = ps_get_in_speech(decoder);
        if (inSpeech) {
            int32 score = 0;
            const char* hypothesis = ps_get_hyp(decoder, &score);
            const QString text = hypothesis ? QString::fromUtf8(hypothesis) : QString();
            if (!text.isEmpty() && text != lastPartial) {
                lastPartial = text;
                handler(RecognitionResult{text, {}, false}, std::nullopt);
            }
        } else if (wasInSpeech) {
            // The voice detector ended an utterance: a timed result, and a new utterance.
            ps_end_utt(decoder);
            RecognitionResult result = resultOf(decoder, false);
            if (!result.text.isEmpty()) {
                lastText = result.text;
                handler(result, std::nullopt);
            }
            lastPartial.clear();
            ps_start_utt(decoder);
        }
        wasInSpeech = inSpeech;
    }
    ps_end_utt(decoder);
    if (cancelled())
        return;
    RecognitionResult final = resultOf(decoder, true);
    if (final.text.isEmpty() && !lastText.isEmpty())
        final = RecognitionResult{lastText, {}, true};
    handler(final, std::nullopt);
}

std::unique_ptr<RecognitionTask> PocketSphinxRecognizer::recognize(const QString& locale, const QString& audioFile,
                                                                   Handler handler)
{
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    const AudioFileReading* reader = m_reader ? m_reader : &audioFileReader();
    post([this, locale, audioFile, handler, cancelled, reader] {
        std::vector<qint16> samples;
        try {
            const std::vector<float> floats = reader->summedMonoSamples(audioFile, 16000);
            samples.reserve(floats.size());
            for (const float value : floats)
                samples.push_back(qint16(std::clamp(std::lround(value * 32767.0f), -32768L, 32767L)));
        } catch (const std::exception& error) {
            if (!cancelled->load())
                handler(std::nullopt, QString::fromUtf8(error.what()));
            return;
        }
        recogniseSamples(locale, samples, [&](std::optional<RecognitionResult> result, std::optional<QString> error) {
            if (!cancelled->load())
                handler(std::move(result), std::move(error));
        }, [cancelled] { return cancelled->load(); });
    });
    return std::make_unique<SphinxTask>(cancelled);
}

} // namespace vl::platform

// The speech module's entry (see EngineModules).
extern "C" __attribute__((visibility("default"))) const void* vl_engine_speech()
{
    static const vl::platform::SpeechEngine engine{
        [](const vl::platform::AudioFileReading* reader) -> std::unique_ptr<vl::platform::SpeechRecognizer> {
            return std::make_unique<vl::platform::PocketSphinxRecognizer>(
                QStringLiteral("/usr/share/pocketsphinx/model"), std::chrono::seconds(300), reader);
        },
        []() -> std::unique_ptr<vl::platform::SampleSpeechRecognizing> {
            return std::make_unique<vl::platform::PocketSphinxRecognizer>();
        }};
    return &engine;
}
