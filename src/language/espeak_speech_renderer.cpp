#include "language/espeak_speech_renderer.h"

#include "language/language_engines.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>

#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <unistd.h>

namespace vl::language {

namespace {

constexpr int sampleRate = 22050;

// The state of the render under way, reached from eSpeak's callback.
struct RenderState {
    int fd = -1;
    qint64 frames = 0;
    bool failed = false;
    SpeechRenderJob* job = nullptr;
    QElapsedTimer clock;
};

bool writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= size_t(written);
    }
    return true;
}

QByteArray wavHeader(qint64 frames)
{
    const quint32 dataBytes = quint32(frames * 2);
    QByteArray header;
    const auto u32 = [&header](quint32 value) {
        for (int i = 0; i < 4; ++i)
            header.append(char((value >> (8 * i)) & 0xff));
    };
    const auto u16 = [&header](quint16 value) {
        header.append(char(value & 0xff));
        header.append(char(value >> 8));
    };
    header.append("RIFF");
    u32(36 + dataBytes);
    header.append("WAVEfmt ");
    u32(16);
    u16(1); // PCM
    u16(1); // mono
    u32(sampleRate);
    u32(sampleRate * 2);
    u16(2);
    u16(16);
    header.append("data");
    u32(dataBytes);
    return header;
}

int synthCallback(short* samples, int count, espeak_EVENT* events)
{
    auto* state = events ? static_cast<RenderState*>(events->user_data) : nullptr;
    if (!state)
        return 0;
    if (state->job->stop.load())
        return 1;
    if (!samples || count <= 0)
        return 0;
    if (state->job->firstBufferMilliseconds.load() < 0)
        state->job->firstBufferMilliseconds.store(state->clock.elapsed());
    if (!writeAll(state->fd, reinterpret_cast<const char*>(samples), size_t(count) * sizeof(short))) {
        state->failed = true;
        return 1;
    }
    state->frames += count;
    return 0;
}

bool initialized = false;

// Runs on the worker only.
bool ensureInitialized()
{
    if (initialized)
        return true;
    const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 100, nullptr, 0);
    if (rate <= 0)
        return false;
    espeak_SetSynthCallback(synthCallback);
    initialized = true;
    return true;
}

} // namespace

// The one worker thread of the process, shared by every renderer while any lives.
static std::shared_ptr<QThreadPool> sharedWorker()
{
    static std::weak_ptr<QThreadPool> shared;
    if (auto held = shared.lock())
        return held;
    auto made = std::make_shared<QThreadPool>();
    made->setMaxThreadCount(1);
    made->setExpiryTimeout(-1);
    shared = made;
    return made;
}

EspeakSpeechRenderer::EspeakSpeechRenderer(QObject* parent) : QObject(parent), m_worker(sharedWorker())
{
}

EspeakSpeechRenderer::~EspeakSpeechRenderer()
{
    m_worker->waitForDone();
}

std::vector<TranslationSpeechVoiceDescriptor> EspeakSpeechRenderer::voices()
{
    if (m_voices)
        return *m_voices;
    std::promise<std::vector<TranslationSpeechVoiceDescriptor>> promise;
    auto future = promise.get_future();
    m_worker->start([&promise, names = &m_names] {
        struct Entry {
            TranslationSpeechVoiceDescriptor descriptor;
            int priority;
        };
        std::vector<Entry> entries;
        if (ensureInitialized()) {
            const espeak_VOICE** all = espeak_ListVoices(nullptr);
            for (int i = 0; all && all[i]; ++i) {
                const espeak_VOICE* voice = all[i];
                const QString identifier = QString::fromUtf8(voice->identifier);
                if (identifier.startsWith(QLatin1String("mb/")))
                    continue;
                // A sequence of (priority byte, language tag) ending with a zero byte.
                (*names)[identifier] = QByteArray(voice->name);
                const char* languages = voice->languages;
                while (languages && *languages) {
                    const char* tag = languages + 1;
                    entries.push_back({{identifier, QString::fromUtf8(tag)}, int(*languages)});
                    languages = tag + std::strlen(tag) + 1;
                }
            }
        }
        // The voice that fits a language best comes first: eSpeak lists the Caribbean voice ahead
        // of the plain English one but gives it a weaker priority for "en".
        std::stable_sort(entries.begin(), entries.end(),
                         [](const Entry& a, const Entry& b) { return a.priority < b.priority; });
        std::vector<TranslationSpeechVoiceDescriptor> list;
        for (Entry& entry : entries)
            list.push_back(std::move(entry.descriptor));
        promise.set_value(std::move(list));
    });
    m_voices = future.get();
    return *m_voices;
}

std::shared_ptr<SpeechRenderJob> EspeakSpeechRenderer::render(const QString& text, const QString& voiceIdentifier,
                                                              const QString& path, Completion completion)
{
    auto job = std::make_shared<SpeechRenderJob>();
    if (!m_voices)
        voices();
    const QByteArray voiceName = m_names.value(voiceIdentifier);
    QPointer<EspeakSpeechRenderer> self(this);
    const auto deliver = [self, completion](SpeechRenderOutcome outcome) {
        QMetaObject::invokeMethod(
            qApp,
            [self, completion, outcome] {
                if (self && completion)
                    completion(outcome);
            },
            Qt::QueuedConnection);
    };
    m_worker->start([job, text, voiceName, path, deliver] {
        SpeechRenderOutcome outcome;
        RenderState state;
        state.job = job.get();
        state.clock.start();
        const QByteArray file = path.toLocal8Bit();
        state.fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (state.fd < 0) {
            outcome.error = QStringLiteral("open: ") + QString::fromLocal8Bit(std::strerror(errno));
            deliver(outcome);
            return;
        }
        bool ok = ensureInitialized() && writeAll(state.fd, wavHeader(0).constData(), 44);
        if (ok)
            ok = !voiceName.isEmpty() && espeak_SetVoiceByName(voiceName.constData()) == EE_OK;
        if (ok) {
            const QByteArray utf8 = text.toUtf8();
            const espeak_ERROR result = espeak_Synth(utf8.constData(), size_t(utf8.size()) + 1, 0, POS_CHARACTER, 0,
                                                     espeakCHARS_UTF8, nullptr, &state);
            ok = result == EE_OK && !state.failed;
        }
        if (job->stop.load()) {
            outcome.cancelled = true;
        } else if (!ok) {
            outcome.error = QStringLiteral("synthesis failed");
        } else if (state.frames == 0) {
            outcome.error = QStringLiteral("no audio");
        } else if (::lseek(state.fd, 0, SEEK_SET) != 0 ||
                   !writeAll(state.fd, wavHeader(state.frames).constData(), 44)) {
            outcome.error = QStringLiteral("header");
        } else {
            outcome.duration = double(state.frames) / sampleRate;
        }
        ::close(state.fd);
        deliver(outcome);
    });
    return job;
}

} // namespace vl::language

// The voice module's entry (see platform::EngineModules).
extern "C" __attribute__((visibility("default"))) const void* vl_engine_voice()
{
    static const vl::language::VoiceEngine engine{
        []() -> std::unique_ptr<vl::language::SpeechRendering> { return std::make_unique<vl::language::EspeakSpeechRenderer>(); }};
    return &engine;
}
