#include "platform/media/media_engine.h"

#include "platform/engines/engine_modules.h"

#include <QFileInfo>

namespace vl::platform {

namespace {

const MediaEngine& requiredMediaEngine()
{
    const auto* engine = EngineModules::get<MediaEngine>();
    if (!engine)
        throw MediaError(MediaError::Kind::failed, "the media engine module cannot be opened");
    return *engine;
}

// Every call goes to the module, which opens on the first one: the program maps libav only once
// something encodes or decodes a movie.
class ModuleMediaSystem final : public MediaSystem {
public:
    std::unique_ptr<MovieSink> makeMovieSink(const MovieSinkSettings& settings) override
    {
        return requiredMediaEngine().makeMovieSink(settings);
    }
    std::unique_ptr<PcmConverter> makePcmConverter(const AudioFormat& from, const AudioFormat& to) override
    {
        const auto* engine = EngineModules::get<MediaEngine>();
        return engine ? engine->makePcmConverter(from, to) : nullptr;
    }
    void mixDown(const QString& from, const QString& to, const std::function<bool()>& isCancelled) override
    {
        requiredMediaEngine().mixDown(from, to, isCancelled);
    }
    std::unique_ptr<FollowedMixdown> followMixdown(const QString& from, const QString& to,
                                                   std::function<bool()> isCancelled) override
    {
        const auto* engine = EngineModules::get<MediaEngine>();
        return engine ? engine->followMixdown(from, to, std::move(isCancelled)) : nullptr;
    }
    std::unique_ptr<FrameReader> openFrameReader(const QString& file) override
    {
        return requiredMediaEngine().openFrameReader(file);
    }
    std::unique_ptr<AudioTrackReader> openAudioTrack(const QString& file, int track) override
    {
        return requiredMediaEngine().openAudioTrack(file, track);
    }
    int audioTrackCount(const QString& file) override { return requiredMediaEngine().audioTrackCount(file); }
};

// The module's transcoder holds nothing between calls: one is made per call, so that the front
// can be used from any thread without a lock.
class ModuleEditTranscoder final : public EditTranscoding {
public:
    MovieDescription describe(const QString& file) override { return transcoder()->describe(file); }
    EditTranscodeResult transcode(const EditTranscodeRequest& request) override
    {
        return transcoder()->transcode(request);
    }
    QImage firstFrame(const QString& file, QSize bound) override
    {
        const auto* engine = EngineModules::get<MediaEngine>();
        return engine ? engine->makeEditTranscoder()->firstFrame(file, bound) : QImage();
    }

private:
    static std::unique_ptr<EditTranscoding> transcoder() { return requiredMediaEngine().makeEditTranscoder(); }
};

// Stands in for the player when the module is missing: every load fails, after the caller has
// connected to the outcome.
class UnplayableMoviePlayer final : public MoviePlayer {
public:
    using MoviePlayer::MoviePlayer;
    void load(const MoviePlayerItem&) override
    {
        QMetaObject::invokeMethod(this, [this] { Q_EMIT loadFinished(false); }, Qt::QueuedConnection);
    }
    void unload() override {}
    bool hasItem() const override { return false; }
    double duration() const override { return 0; }
    double position() const override { return 0; }
    bool isPlaying() const override { return false; }
    void play() override {}
    void pause() override {}
    void seek(double) override {}
    void setViewSize(QSize) override {}
    QImage currentFrame() const override { return {}; }
};

} // namespace

bool mediaEngineIsPresent()
{
    if (EngineModules::isOpen(MediaEngine::moduleName))
        return true;
    const QFileInfo module(EngineModules::pathOf(MediaEngine::moduleName));
    return module.isFile() && module.isReadable();
}

std::shared_ptr<MediaSystem> systemMediaSystem()
{
    return std::make_shared<ModuleMediaSystem>();
}

std::shared_ptr<EditTranscoding> systemEditTranscoder()
{
    return std::make_shared<ModuleEditTranscoder>();
}

void reencodeMovie(const MovieReencodeRequest& request)
{
    requiredMediaEngine().reencodeMovie(request);
}

MoviePlayerFactory systemMoviePlayerFactory()
{
    return []() -> std::unique_ptr<MoviePlayer> {
        if (const auto* engine = EngineModules::get<MediaEngine>())
            return engine->makeMoviePlayer(nullptr);
        return std::make_unique<UnplayableMoviePlayer>();
    };
}

} // namespace vl::platform
