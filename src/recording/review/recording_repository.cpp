#include "recording/review/recording_repository.h"

#include "support/coding.h"

#include <QFileInfo>
#include <QJsonObject>
#include <QUrl>

namespace vl::recording {

namespace {

const QString kGitHubHost = QStringLiteral("github.com");
const QString kGitHubWwwHost = QStringLiteral("www.github.com");
const QString kRepositoryOwnerCharacters =
    QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-");

bool onlyCharacters(const QString& text, const QString& allowed)
{
    for (const QChar c : text) {
        if (!allowed.contains(c))
            return false;
    }
    return true;
}

bool isValidOwner(const QString& owner)
{
    return owner.size() >= 1 && owner.size() <= 39 && onlyCharacters(owner, kRepositoryOwnerCharacters)
        && !owner.startsWith(QLatin1Char('-')) && !owner.endsWith(QLatin1Char('-'))
        && !owner.contains(QLatin1String("--"));
}

bool isValidName(const QString& name)
{
    return name.size() >= 1 && name.size() <= 100
        && onlyCharacters(name, kRepositoryOwnerCharacters + QStringLiteral("._")) && name != QLatin1String(".")
        && name != QLatin1String("..");
}

std::optional<RecordingRepository> fromPieces(const QStringList& pieces)
{
    if (pieces.size() < 2)
        return std::nullopt;
    const QString owner = pieces[0];
    QString name = pieces[1];
    if (name.toLower().endsWith(QLatin1String(".git")))
        name.chop(4);
    if (!isValidOwner(owner) || !isValidName(name))
        return std::nullopt;
    return RecordingRepository{owner, name};
}

// The URL reading of a text: a scheme made of letters, digits, "+", "-" and "." after a letter.
std::optional<QString> schemeOf(const QString& text)
{
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon <= 0 || !text[0].isLetter() || text[0].unicode() > 127)
        return std::nullopt;
    for (qsizetype i = 1; i < colon; ++i) {
        const QChar c = text[i];
        if (c.unicode() > 127 || !(c.isLetterOrNumber() || c == u'+' || c == u'-' || c == u'.'))
            return std::nullopt;
    }
    return text.left(colon);
}

std::map<QString, RecordingRepository> decodeRepositoryMap(const support::Decoder& decoder)
{
    std::map<QString, RecordingRepository> map;
    const QJsonObject object = decoder.object();
    for (auto it = object.begin(); it != object.end(); ++it)
        map[it.key()] = decoder.member(it.key()).decode<RecordingRepository>();
    return map;
}

QJsonObject encodeRepositoryMap(const std::map<QString, RecordingRepository>& map)
{
    QJsonObject object;
    for (const auto& [key, repository] : map)
        object.insert(key, repository.description());
    return object;
}

} // namespace

std::optional<RecordingRepository> RecordingRepository::parse(const QString& input)
{
    const QString text = input.trimmed();
    if (const auto scheme = schemeOf(text)) {
        const QString lowered = scheme->toLower();
        if (lowered == QLatin1String("http") || lowered == QLatin1String("https")) {
            const QUrl url(text, QUrl::StrictMode);
            if (url.isValid()) {
                const QString host = url.host().toLower();
                if (host.isEmpty())
                    return std::nullopt;
                if (host != kGitHubHost && host != kGitHubWwwHost)
                    return std::nullopt;
                return fromPieces(url.path(QUrl::FullyDecoded).split(QLatin1Char('/'), Qt::SkipEmptyParts));
            }
        }
    }
    // Typed text.
    const QString lowered = text.toLower();
    for (const QString& host : {kGitHubHost, kGitHubWwwHost}) {
        const QString prefix = host + QLatin1Char('/');
        if (lowered.startsWith(prefix)) {
            QString rest = text.mid(prefix.size());
            const qsizetype query = rest.indexOf(QLatin1Char('?'));
            const qsizetype fragment = rest.indexOf(QLatin1Char('#'));
            qsizetype cut = -1;
            if (query >= 0)
                cut = query;
            if (fragment >= 0 && (cut < 0 || fragment < cut))
                cut = fragment;
            if (cut >= 0)
                rest.truncate(cut);
            return fromPieces(rest.split(QLatin1Char('/'), Qt::SkipEmptyParts));
        }
    }
    QStringList pieces = text.split(QLatin1Char('/'));
    if (!pieces.isEmpty() && pieces.last().isEmpty())
        pieces.removeLast();
    if (pieces.size() != 2)
        return std::nullopt;
    return fromPieces(pieces);
}

RecordingRepository RecordingRepository::fromJson(const QJsonValue& value)
{
    const support::Decoder decoder(value);
    const auto repository = parse(decoder.string());
    if (!repository)
        decoder.failCorrupted(QStringLiteral("Not owner/name"));
    return *repository;
}

QJsonValue RecordingRepositoryMemory::Stored::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("websites"), encodeRepositoryMap(websites));
    object.insert(QStringLiteral("apps"), encodeRepositoryMap(apps));
    return object;
}

RecordingRepositoryMemory::Stored RecordingRepositoryMemory::Stored::fromJson(const QJsonValue& value)
{
    const support::Decoder decoder(value);
    decoder.object();
    Stored stored;
    stored.websites = decodeRepositoryMap(decoder.member(QStringLiteral("websites")));
    stored.apps = decodeRepositoryMap(decoder.member(QStringLiteral("apps")));
    return stored;
}

RecordingRepositoryMemory::RecordingRepositoryMemory(const QString& file, const QString& copiesFolder,
                                                     foundation::FileManager* fileManager)
    : m_store([&] {
        foundation::JSONFileStoreConfiguration configuration;
        configuration.path = file;
        configuration.name = QStringLiteral("screencastRepositories");
        configuration.currentVersion = 1;
        configuration.copiesFolder = copiesFolder.isEmpty() ? QFileInfo(file).absolutePath() : copiesFolder;
        configuration.recovery = foundation::JSONFileRecovery::setAside;
        configuration.outputFormatting = {true, true};
        configuration.fileManager = fileManager;
        return configuration;
    }())
{
    const auto load = m_store.load();
    // Whatever could be read is the start: a later build's file and a kept copy included.
    if (load.value && load.kind != foundation::JSONFileLoadKind::unreadable)
        m_stored = *load.value;
}

std::optional<RecordingRepositoryGuess> RecordingRepositoryMemory::guess(const RecordingCaptureContext& context) const
{
    if (context.domain) {
        QStringList labels = context.domain->split(QLatin1Char('.'), Qt::SkipEmptyParts);
        while (labels.size() >= 2) {
            const QString key = labels.join(QLatin1Char('.'));
            if (const auto it = m_stored.websites.find(key); it != m_stored.websites.end())
                return RecordingRepositoryGuess{it->second, RecordingRepositoryGuess::SourceKind::website, key};
            labels.removeFirst();
        }
    }
    if (context.devHost) {
        if (const auto it = m_stored.websites.find(*context.devHost); it != m_stored.websites.end())
            return RecordingRepositoryGuess{it->second, RecordingRepositoryGuess::SourceKind::website, *context.devHost};
    }
    if (context.appBundleIdentifier) {
        if (const auto it = m_stored.apps.find(*context.appBundleIdentifier); it != m_stored.apps.end())
            return RecordingRepositoryGuess{it->second, RecordingRepositoryGuess::SourceKind::app,
                                            *context.appBundleIdentifier};
    }
    return std::nullopt;
}

void RecordingRepositoryMemory::remember(const RecordingRepository& repository, const RecordingCaptureContext& context)
{
    Stored next = m_stored;
    if (context.domain)
        next.websites[*context.domain] = repository;
    else if (context.devHost)
        next.websites[*context.devHost] = repository;
    else if (context.appBundleIdentifier)
        next.apps[*context.appBundleIdentifier] = repository;
    else
        return;
    if (next == m_stored)
        return;
    m_stored = std::move(next);
    if (!m_store.isWritable())
        return;
    try {
        m_store.save(m_stored);
    } catch (const std::exception&) {
        // The store logged it; the link stays in memory for this review.
    }
}

} // namespace vl::recording
