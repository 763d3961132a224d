#include "platform/capture/linux/pulse_audio_capture.h"

#include "platform/capture/linux/pulse_host_stamper.h"
#include "platform/capture/system_audio_recording.h"

#include <pulse/pulseaudio.h>

#include <QByteArray>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ctime>
#include <optional>
#include <utility>
#include <vector>

namespace vl::platform {

namespace {

double pulseHostNow()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Buffers of 20 ms: small enough for the level meter, large enough to cost little.
constexpr pa_usec_t kPulseFragment = 20 * PA_USEC_PER_MSEC;
// How far the clock may stray from the counted frames before the count starts again from it.
constexpr double kPulseRestamp = 0.04;
// How long a start waits for the first sound of a stream that records.
constexpr std::chrono::milliseconds kPulseFirstSound{3000};

} // namespace

struct PulseAudioCapture::State {
    struct Slot {
        State* owner = nullptr;
        Source source = Source::microphone;
        pa_stream* stream = nullptr;
        QByteArray device;
        int channels = 1;
        bool ready = false;
        bool failed = false;
        // Reported failed, and looked for again.
        bool lost = false;
        // The host time where the sound delivered so far ends, and whether it records (read
        // without the loop's lock: its read callback can hold that lock for long on a busy machine).
        std::atomic<double> deliveredUntil{0};
        std::atomic<bool> records{false};
        PulseHostStamper stamper{sampleRate, kPulseRestamp};
        // The buffers read while the stream settles (their times come once it has), and whether
        // it delivers at all yet.
        struct Held {
            std::vector<float> samples;
            std::size_t frames = 0;
            std::uint64_t frame = 0;
        };
        std::vector<Held> held;
        bool flowing = false;
    };

    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    std::chrono::milliseconds deadline{5000};
    Callbacks callbacks;
    bool started = false;
    bool stopped = false;
    bool wantsMicrophone = false;
    bool wantsSystemAudio = false;
    QByteArray clientName;
    // The next try to reach a server that went away; whether a connection is a new one.
    pa_time_event* retry = nullptr;
    bool reconnecting = false;
    // A sink appeared: the default sink's monitor is opened again even when it is the one that failed.
    bool retrySameSink = false;
    // The stop's last reads (set without the lock): sound up to `lastReadsUntil` (host time) is
    // still handed on until `lastReadsEnd` (host time); what lies beyond either is dropped.
    std::atomic<double> lastReadsUntil{std::numeric_limits<double>::infinity()};
    std::atomic<double> lastReadsEnd{std::numeric_limits<double>::infinity()};
    Slot microphone;
    Slot systemAudio;
    // Streams that ended (failed or replaced): released at the stop, never from their own callback.
    std::vector<pa_stream*> retired;
    // What the server names as defaults, from its last answer.
    QByteArray defaultSource;
    QByteArray defaultSink;
    bool serverInfoAnswered = false;
    bool microphoneIsMonitor = false;
    bool sourceInfoAnswered = false;
    int reconnections = 0;
    std::optional<SystemAudioRecording::Hold> systemAudioHold;

    // Waits on the main loop (its lock held) until `done` holds or the deadline passes.
    template <class Done>
    bool waitLocked(Done done)
    {
        return waitLocked(done, deadline);
    }

    template <class Done>
    bool waitLocked(Done done, std::chrono::milliseconds limit)
    {
        pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop);
        struct Alarm {
            pa_threaded_mainloop* loop;
            bool rang = false;
        } alarm{loop};
        timeval when{};
        pa_gettimeofday(&when);
        pa_timeval_add(&when, static_cast<pa_usec_t>(limit.count()) * PA_USEC_PER_MSEC);
        pa_time_event* event = api->time_new(
            api, &when,
            [](pa_mainloop_api*, pa_time_event*, const timeval*, void* data) {
                auto* a = static_cast<Alarm*>(data);
                a->rang = true;
                pa_threaded_mainloop_signal(a->loop, 0);
            },
            &alarm);
        while (!done() && !alarm.rang)
            pa_threaded_mainloop_wait(loop);
        api->time_free(event);
        return done();
    }

    bool contextFailed() const
    {
        const pa_context_state_t s = pa_context_get_state(context);
        return s == PA_CONTEXT_FAILED || s == PA_CONTEXT_TERMINATED;
    }

    void askServerInfo()
    {
        if (pa_operation* op = pa_context_get_server_info(context, &State::onServerInfo, this))
            pa_operation_unref(op);
    }

    static void onServerInfo(pa_context*, const pa_server_info* info, void* data)
    {
        auto* self = static_cast<State*>(data);
        if (info) {
            self->defaultSource = info->default_source_name ? QByteArray(info->default_source_name) : QByteArray();
            self->defaultSink = info->default_sink_name ? QByteArray(info->default_sink_name) : QByteArray();
        }
        self->serverInfoAnswered = true;
        pa_threaded_mainloop_signal(self->loop, 0);
        if (self->started && !self->stopped)
            self->followDefaultSink(std::exchange(self->retrySameSink, false));
    }

    static void onSourceInfo(pa_context*, const pa_source_info* info, int eol, void* data)
    {
        auto* self = static_cast<State*>(data);
        if (info && !eol)
            self->microphoneIsMonitor = info->monitor_of_sink != PA_INVALID_INDEX;
        if (eol) {
            self->sourceInfoAnswered = true;
            pa_threaded_mainloop_signal(self->loop, 0);
        }
    }

    static void onContextEvent(pa_context*, pa_subscription_event_type_t type, uint32_t, void* data)
    {
        auto* self = static_cast<State*>(data);
        if (self->stopped)
            return;
        const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
        const auto kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
        if (facility == PA_SUBSCRIPTION_EVENT_SERVER) {
            self->askServerInfo();
        } else if (facility == PA_SUBSCRIPTION_EVENT_SINK && kind == PA_SUBSCRIPTION_EVENT_NEW) {
            self->retrySameSink = true;
            self->askServerInfo();
        } else if (facility == PA_SUBSCRIPTION_EVENT_SOURCE && kind == PA_SUBSCRIPTION_EVENT_NEW) {
            self->lookForMicrophone();
        }
    }

    void subscribe()
    {
        pa_context_set_subscribe_callback(context, &State::onContextEvent, this);
        const auto mask = static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SOURCE
                                                              | PA_SUBSCRIPTION_MASK_SINK);
        if (pa_operation* op = pa_context_subscribe(context, mask, nullptr, nullptr))
            pa_operation_unref(op);
    }

    static void onContextState(pa_context* context, void* data)
    {
        auto* self = static_cast<State*>(data);
        pa_threaded_mainloop_signal(self->loop, 0);
        if (context != self->context || !self->started || self->stopped)
            return;
        const pa_context_state_t s = pa_context_get_state(context);
        if (s == PA_CONTEXT_FAILED || s == PA_CONTEXT_TERMINATED) {
            // The server went away: every source that still records is lost until it is back.
            if (self->wantsMicrophone)
                self->loseSlot(self->microphone);
            if (self->wantsSystemAudio)
                self->loseSlot(self->systemAudio);
            self->scheduleReconnect();
        } else if (s == PA_CONTEXT_READY && self->reconnecting) {
            self->reconnecting = false;
            self->subscribe();
            self->retrySameSink = true;
            self->askServerInfo();
            self->lookForMicrophone();
        }
    }

    void scheduleReconnect()
    {
        if (retry || stopped)
            return;
        pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop);
        timeval when{};
        pa_gettimeofday(&when);
        pa_timeval_add(&when, 500 * PA_USEC_PER_MSEC);
        retry = api->time_new(
            api, &when,
            [](pa_mainloop_api* a, pa_time_event* event, const timeval*, void* data) {
                auto* self = static_cast<State*>(data);
                a->time_free(event);
                self->retry = nullptr;
                self->reconnect();
            },
            this);
    }

    // A new connection in place of the one the server dropped.
    void reconnect()
    {
        if (stopped)
            return;
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_set_subscribe_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
        pa_proplist* properties = pa_proplist_new();
        pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, "production");
        context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop), clientName.constData(), properties);
        pa_proplist_free(properties);
        reconnecting = true;
        pa_context_set_state_callback(context, &State::onContextState, this);
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            scheduleReconnect();
    }

    // The microphone's device, when it is there again.
    void lookForMicrophone()
    {
        if (!wantsMicrophone || microphone.stream || stopped || pa_context_get_state(context) != PA_CONTEXT_READY)
            return;
        if (pa_operation* op = pa_context_get_source_info_by_name(context, microphone.device.constData(),
                                                                  &State::onMicrophoneFound, this))
            pa_operation_unref(op);
    }

    static void onMicrophoneFound(pa_context*, const pa_source_info* info, int eol, void* data)
    {
        auto* self = static_cast<State*>(data);
        if (!info || eol || self->stopped || !self->wantsMicrophone || self->microphone.stream)
            return;
        if (!self->openSlot(self->microphone, Source::microphone, self->microphone.device, 1))
            self->loseSlot(self->microphone);
    }

    static void onStreamState(pa_stream* stream, void* data)
    {
        auto* slot = static_cast<Slot*>(data);
        State* self = slot->owner;
        pa_threaded_mainloop_signal(self->loop, 0);
        if (stream != slot->stream)
            return;
        const pa_stream_state_t s = pa_stream_get_state(stream);
        slot->records = s == PA_STREAM_READY;
        if (s == PA_STREAM_READY) {
            slot->ready = true;
            if (slot->lost && self->started && !self->stopped) {
                slot->lost = false;
                if (self->callbacks.returned)
                    self->callbacks.returned(slot->source);
            }
        } else if (s == PA_STREAM_FAILED || s == PA_STREAM_TERMINATED) {
            if (!self->started || self->stopped) {
                slot->failed = true;
                return;
            }
            if (pa_context_get_state(self->context) != PA_CONTEXT_READY)
                return; // the server went: the context's end handles every source
            if (slot->source == Source::systemAudio) {
                // Its sink went away: the default sink has changed by the time the server answers,
                // and the stream is made again there; without one, the source is lost until a sink
                // comes.
                self->retire(*slot);
                slot->failed = true;
                self->askServerInfo();
                return;
            }
            // Its device went away: lost until the device is there again.
            self->loseSlot(*slot);
            self->lookForMicrophone();
        }
    }

    // Hands a buffer on, unless it lies past the stop's last reads.
    void handOn(Slot& slot, const float* samples, std::size_t frames, double hostTime, double readAt)
    {
        if (frames == 0)
            return;
        if (hostTime < lastReadsUntil.load() && readAt < lastReadsEnd.load()) {
            slot.deliveredUntil = hostTime + static_cast<double>(frames) / sampleRate;
            Buffer buffer;
            buffer.samples = samples;
            buffer.frames = frames;
            buffer.channels = slot.channels;
            buffer.sampleRate = sampleRate;
            buffer.hostTime = hostTime;
            callbacks.audio(slot.source, buffer);
        } else {
            slot.deliveredUntil = std::numeric_limits<double>::infinity();
        }
    }

    // The buffers held while the stream settled, now that their times are known.
    void handOnHeld(Slot& slot, double readAt)
    {
        for (const Slot::Held& held : slot.held)
            handOn(slot, held.samples.data(), held.frames, slot.stamper.timeOf(held.frame), readAt);
        slot.held.clear();
    }

    static void onStreamRead(pa_stream* stream, size_t, void* data)
    {
        auto* slot = static_cast<Slot*>(data);
        State* self = slot->owner;
        const size_t frameBytes = sizeof(float) * static_cast<size_t>(slot->channels);
        for (size_t waiting = pa_stream_readable_size(stream); waiting > 0 && waiting != static_cast<size_t>(-1);
             waiting = pa_stream_readable_size(stream)) {
            const void* bytes = nullptr;
            size_t length = 0;
            if (pa_stream_peek(stream, &bytes, &length) < 0 || length == 0)
                return;
            if (!slot->flowing) {
                slot->flowing = true;
                pa_threaded_mainloop_signal(self->loop, 0);
            }
            // No bytes with a length is a hole in the stream: nothing to hand on; the next
            // buffer's host time tells where it continues.
            if (bytes && !self->stopped && stream == slot->stream && self->callbacks.audio) {
                pa_usec_t latency = 0;
                int negative = 0;
                double seconds = 0;
                if (pa_stream_get_latency(stream, &latency, &negative) == 0)
                    seconds = (negative ? -1.0 : 1.0) * static_cast<double>(latency) / 1e6;
                const auto* samples = static_cast<const float*>(bytes);
                const std::size_t frames = length / frameBytes;
                const double readAt = pulseHostNow();
                // The stop's last reads come: a stream still settling settles on what it has.
                if (std::isfinite(self->lastReadsUntil.load()))
                    slot->stamper.settleNow();
                const std::uint64_t first = slot->stamper.frame();
                const std::optional<double> time = slot->stamper.stamp(readAt, seconds, frames, waiting / frameBytes);
                if (!time) {
                    const std::size_t count = frames * static_cast<std::size_t>(slot->channels);
                    slot->held.push_back(Slot::Held{std::vector<float>(samples, samples + count), frames, first});
                } else {
                    self->handOnHeld(*slot, readAt);
                    self->handOn(*slot, samples, frames, *time, readAt);
                }
            } else if (!bytes) {
                slot->stamper.skip(length / frameBytes);
            }
            pa_stream_drop(stream);
        }
    }

    bool openSlot(Slot& slot, Source source, const QByteArray& device, int channels)
    {
        slot.owner = this;
        slot.source = source;
        slot.device = device;
        slot.channels = channels;
        slot.ready = false;
        slot.failed = false;
        slot.stamper.reset();
        slot.held.clear();
        slot.flowing = false;
        pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, static_cast<uint32_t>(sampleRate), static_cast<uint8_t>(channels)};
        pa_channel_map map;
        pa_channel_map_init_auto(&map, static_cast<unsigned>(channels), PA_CHANNEL_MAP_DEFAULT);
        slot.stream = pa_stream_new(context, source == Source::microphone ? "Microphone" : "System audio", &spec, &map);
        if (!slot.stream)
            return false;
        pa_stream_set_state_callback(slot.stream, &State::onStreamState, &slot);
        pa_stream_set_read_callback(slot.stream, &State::onStreamRead, &slot);
        pa_buffer_attr attributes;
        attributes.maxlength = static_cast<uint32_t>(-1);
        attributes.tlength = static_cast<uint32_t>(-1);
        attributes.prebuf = static_cast<uint32_t>(-1);
        attributes.minreq = static_cast<uint32_t>(-1);
        attributes.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(kPulseFragment, &spec));
        // Pinned to its device: the server never carries it over to another one.
        const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING
                                                          | PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_DONT_MOVE);
        if (pa_stream_connect_record(slot.stream, device.constData(), &attributes, flags) < 0) {
            retire(slot);
            return false;
        }
        return true;
    }

    // Takes the stream out of the slot; it delivers nothing more.
    void retire(Slot& slot)
    {
        if (!slot.stream)
            return;
        // The sound it held while settling is the take's all the same.
        if (!slot.held.empty() && !stopped && callbacks.audio) {
            slot.stamper.settleNow();
            handOnHeld(slot, pulseHostNow());
        }
        slot.held.clear();
        slot.records = false;
        pa_stream_set_read_callback(slot.stream, nullptr, nullptr);
        pa_stream_set_state_callback(slot.stream, nullptr, nullptr);
        if (pa_stream_get_state(slot.stream) == PA_STREAM_READY || pa_stream_get_state(slot.stream) == PA_STREAM_CREATING)
            pa_stream_disconnect(slot.stream);
        retired.push_back(slot.stream);
        slot.stream = nullptr;
        slot.ready = false;
    }

    // The source stopped by itself (its device or the server went): reported once, and looked
    // for again until it records or the capture stops.
    void loseSlot(Slot& slot)
    {
        retire(slot);
        slot.failed = true;
        if (slot.lost)
            return;
        slot.lost = true;
        if (callbacks.failed)
            callbacks.failed(slot.source);
    }

    void followDefaultSink(bool retrySame = false)
    {
        if (!wantsSystemAudio)
            return;
        const QByteArray monitor = defaultSink.isEmpty() ? QByteArray() : defaultSink + ".monitor";
        if (!systemAudio.failed && systemAudio.stream && monitor == systemAudio.device)
            return;
        if (monitor.isEmpty() || (systemAudio.failed && monitor == systemAudio.device && !retrySame)) {
            // No sink left, or the one that failed is still the default: nothing to record until a
            // sink comes.
            if (systemAudio.failed || !systemAudio.stream)
                loseSlot(systemAudio);
            return;
        }
        retire(systemAudio);
        ++reconnections;
        if (!openSlot(systemAudio, Source::systemAudio, monitor, 2))
            loseSlot(systemAudio);
    }

    void closeAll()
    {
        retire(microphone);
        retire(systemAudio);
        for (pa_stream* stream : retired)
            pa_stream_unref(stream);
        retired.clear();
    }
};

std::unique_ptr<PulseAudioCapture> PulseAudioCapture::connect(const QString& clientName, std::chrono::milliseconds deadline)
{
    auto state = std::make_unique<State>();
    state->deadline = deadline;
    state->loop = pa_threaded_mainloop_new();
    if (!state->loop)
        return nullptr;
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, "production");
    const QByteArray name = clientName.toUtf8();
    state->clientName = name;
    state->context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(state->loop), name.constData(), properties);
    pa_proplist_free(properties);
    if (!state->context) {
        pa_threaded_mainloop_free(state->loop);
        return nullptr;
    }
    pa_context_set_state_callback(state->context, &State::onContextState, state.get());
    auto capture = std::unique_ptr<PulseAudioCapture>(new PulseAudioCapture(std::move(state)));
    State& s = *capture->m_state;
    // Never start a server of our own: no server means no capture.
    if (pa_context_connect(s.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return nullptr;
    if (pa_threaded_mainloop_start(s.loop) < 0)
        return nullptr;
    pa_threaded_mainloop_lock(s.loop);
    const bool ready = s.waitLocked([&] { return pa_context_get_state(s.context) == PA_CONTEXT_READY || s.contextFailed(); })
        && pa_context_get_state(s.context) == PA_CONTEXT_READY;
    pa_threaded_mainloop_unlock(s.loop);
    if (!ready)
        return nullptr;
    return capture;
}

PulseAudioCapture::PulseAudioCapture(std::unique_ptr<State> state)
    : m_state(std::move(state))
{
}

PulseAudioCapture::~PulseAudioCapture()
{
    stop();
    State& s = *m_state;
    if (s.context) {
        if (s.loop)
            pa_threaded_mainloop_lock(s.loop);
        pa_context_set_state_callback(s.context, nullptr, nullptr);
        pa_context_set_subscribe_callback(s.context, nullptr, nullptr);
        pa_context_disconnect(s.context);
        pa_context_unref(s.context);
        if (s.loop)
            pa_threaded_mainloop_unlock(s.loop);
    }
    if (s.loop) {
        pa_threaded_mainloop_stop(s.loop);
        pa_threaded_mainloop_free(s.loop);
    }
}

bool PulseAudioCapture::start(bool microphone, bool systemAudio, Callbacks callbacks)
{
    State& s = *m_state;
    pa_threaded_mainloop_lock(s.loop);
    if (s.started || s.stopped || s.contextFailed()) {
        pa_threaded_mainloop_unlock(s.loop);
        return false;
    }
    s.callbacks = std::move(callbacks);
    s.serverInfoAnswered = false;
    s.askServerInfo();
    bool ok = s.waitLocked([&] { return s.serverInfoAnswered || s.contextFailed(); }) && !s.contextFailed();
    if (ok && microphone) {
        ok = !s.defaultSource.isEmpty();
        if (ok) {
            // A server without a microphone names a monitor as its default source: recording it
            // would record the computer's sound as the microphone.
            s.sourceInfoAnswered = false;
            s.microphoneIsMonitor = false;
            if (pa_operation* op = pa_context_get_source_info_by_name(s.context, s.defaultSource.constData(),
                                                                      &State::onSourceInfo, &s))
                pa_operation_unref(op);
            ok = s.waitLocked([&] { return s.sourceInfoAnswered || s.contextFailed(); }) && !s.microphoneIsMonitor
                && s.openSlot(s.microphone, Source::microphone, s.defaultSource, 1);
        }
    }
    if (ok && systemAudio)
        ok = !s.defaultSink.isEmpty() && s.openSlot(s.systemAudio, Source::systemAudio, s.defaultSink + ".monitor", 2);
    // Sinks, sources and the server's defaults are followed: a source that goes is looked for again.
    if (ok)
        s.subscribe();
    if (ok) {
        ok = s.waitLocked([&] {
            const bool micDone = !microphone || s.microphone.ready || s.microphone.failed;
            const bool systemDone = !systemAudio || s.systemAudio.ready || s.systemAudio.failed;
            return (micDone && systemDone) || s.contextFailed();
        });
        ok = ok && !s.contextFailed() && (!microphone || s.microphone.ready) && (!systemAudio || s.systemAudio.ready);
    }
    if (!ok) {
        pa_context_set_subscribe_callback(s.context, nullptr, nullptr);
        s.stopped = true;
        s.closeAll();
        pa_threaded_mainloop_unlock(s.loop);
        return false;
    }
    s.wantsMicrophone = microphone;
    s.wantsSystemAudio = systemAudio;
    if (systemAudio)
        s.systemAudioHold.emplace();
    s.started = true;
    // A stream that records may still deliver nothing for up to two seconds: the server had
    // already handed that time's sound to the source before the stream asked for it (a sink
    // renders ahead until someone asks for a short latency). A take that started meanwhile would
    // begin with that much silence; it starts once the sound comes (or a source stays mute).
    s.waitLocked(
        [&] {
            const auto sounds = [](const State::Slot& slot, bool wanted) {
                return !wanted || !slot.stream || slot.failed || slot.flowing;
            };
            return (sounds(s.microphone, microphone) && sounds(s.systemAudio, systemAudio)) || s.contextFailed();
        },
        kPulseFirstSound);
    pa_threaded_mainloop_unlock(s.loop);
    return true;
}

void PulseAudioCapture::stop()
{
    State& s = *m_state;
    if (!s.loop)
        return;
    // A callback (on the loop's thread) already holds the lock.
    const bool onLoop = pa_threaded_mainloop_in_thread(s.loop) != 0;
    if (!onLoop)
        pa_threaded_mainloop_lock(s.loop);
    s.stopped = true;
    s.wantsMicrophone = false;
    s.wantsSystemAudio = false;
    if (s.retry) {
        pa_threaded_mainloop_get_api(s.loop)->time_free(s.retry);
        s.retry = nullptr;
    }
    if (s.context)
        pa_context_set_subscribe_callback(s.context, nullptr, nullptr);
    if (onLoop) {
        // The stream whose callback runs is released at the next stop from outside, or at the end.
        s.retire(s.microphone);
        s.retire(s.systemAudio);
    } else {
        s.closeAll();
    }
    s.systemAudioHold.reset();
    if (!onLoop)
        pa_threaded_mainloop_unlock(s.loop);
}

void PulseAudioCapture::readUntil(double hostTime, double deadline)
{
    m_state->lastReadsUntil = hostTime;
    m_state->lastReadsEnd = deadline;
}

bool PulseAudioCapture::hasDeliveredUntil(double hostTime) const
{
    for (const State::Slot* slot : {&m_state->microphone, &m_state->systemAudio})
        if (slot->records.load() && slot->deliveredUntil.load() < hostTime)
            return false;
    return true;
}

QString PulseAudioCapture::microphoneDevice() const
{
    pa_threaded_mainloop_lock(m_state->loop);
    const QString name = m_state->microphone.stream ? QString::fromUtf8(m_state->microphone.device) : QString();
    pa_threaded_mainloop_unlock(m_state->loop);
    return name;
}

QString PulseAudioCapture::systemAudioSink() const
{
    pa_threaded_mainloop_lock(m_state->loop);
    QString name;
    if (m_state->systemAudio.stream) {
        name = QString::fromUtf8(m_state->systemAudio.device);
        name.chop(static_cast<int>(qstrlen(".monitor")));
    }
    pa_threaded_mainloop_unlock(m_state->loop);
    return name;
}

int PulseAudioCapture::systemAudioReconnections() const
{
    pa_threaded_mainloop_lock(m_state->loop);
    const int count = m_state->reconnections;
    pa_threaded_mainloop_unlock(m_state->loop);
    return count;
}

} // namespace vl::platform
