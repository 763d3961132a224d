#include "speech/whisper/whisper_cpp_model_downloader.h"

#include "foundation/file_error.h"
#include "platform/engines/system_library.h"
#include "platform/network/network_engine.h"
#include "speech/dictation_error.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent>

#include <openssl/evp.h>

#include <memory>

namespace vl::speech {

namespace {

bool isLoopback(const QUrl& url)
{
    return platform::isLoopbackHost(url.host());
}

// OpenSSL's libcrypto is opened when a downloaded model is first checked, not at every start.
struct ModelDigestFunctions {
    decltype(&EVP_MD_CTX_new) contextNew = nullptr;
    decltype(&EVP_MD_CTX_free) contextFree = nullptr;
    decltype(&EVP_sha256) sha256 = nullptr;
    decltype(&EVP_DigestInit_ex) init = nullptr;
    decltype(&EVP_DigestUpdate) update = nullptr;
    decltype(&EVP_DigestFinal_ex) finish = nullptr;

    bool resolve(const platform::SystemLibrary& library)
    {
        return library.resolve(contextNew, "EVP_MD_CTX_new") && library.resolve(contextFree, "EVP_MD_CTX_free") &&
               library.resolve(sha256, "EVP_sha256") && library.resolve(init, "EVP_DigestInit_ex") &&
               library.resolve(update, "EVP_DigestUpdate") && library.resolve(finish, "EVP_DigestFinal_ex");
    }
};

} // namespace

bool ModelFileDownload::isAllowedSource(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    return url.scheme() == QLatin1String("http") && isLoopback(url);
}

bool ModelFileDownload::isAllowedRedirect(const QUrl& from, const QUrl& to)
{
    if (!isAllowedSource(to))
        return false;
    // Never from https down to http.
    return !(from.scheme() == QLatin1String("https") && to.scheme() != QLatin1String("https"));
}

QCoro::Task<void> ModelFileDownload::run(QUrl source, QString destination, qint64 maximumBytes,
                                         std::function<void(qint64, qint64)> progress,
                                         support::CancellationToken cancellation)
{
    if (cancellation.isCancelled())
        throw CancellationError();
    if (!isAllowedSource(source))
        throw WhisperCppModelDownloadError(WhisperCppModelDownloadError::Kind::unknownModel);

    auto file = std::make_shared<QFile>(destination);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw foundation::FileError::writeNoPermission();

    // The reply belongs to the session, and this coroutine runs on inside the reply's own signals
    // (abort() emits finished() before it returns): the session, and with it the reply, is deleted
    // from the event loop once this frame ends, never in the middle of one of those signals.
    const auto deleteLater = [](platform::HttpSession* made) { QTimer::singleShot(0, [made] { delete made; }); };
    // Nothing cached, no cookies kept.
    std::unique_ptr<platform::HttpSession, decltype(deleteLater)> session(
        platform::makeHttpSession({.ephemeral = true}).release(), deleteLater);
    platform::HttpRequest request;
    request.url = source;
    request.redirects = platform::HttpRedirects::askEachTime;
    platform::HttpReply* reply = session->send(request);

    // The first failure wins; the reply is aborted when one is set.
    auto failure = std::make_shared<std::exception_ptr>();
    auto fail = [reply, failure](std::exception_ptr error) {
        if (!*failure)
            *failure = std::move(error);
        if (!reply->isFinished())
            reply->abort();
    };
    auto current = std::make_shared<QUrl>(source);
    QObject::connect(reply, &platform::HttpReply::redirected, reply, [reply, current, fail](const QUrl& target) {
        const QUrl resolved = current->resolved(target);
        if (!isAllowedRedirect(*current, resolved)) {
            fail(std::make_exception_ptr(WhisperCppModelDownloadError(WhisperCppModelDownloadError::Kind::unknownModel)));
            return;
        }
        *current = resolved;
        reply->allowRedirect();
    });
    auto written = std::make_shared<qint64>(0);
    QObject::connect(reply, &platform::HttpReply::readyRead, reply, [reply, file, written, maximumBytes, failure, fail, progress] {
        if (*failure)
            return;
        const std::optional<int> status = reply->status();
        if (status && (*status < 200 || *status > 299)) {
            fail(std::make_exception_ptr(
                WhisperCppModelDownloadError(WhisperCppModelDownloadError::Kind::badResponse, *status)));
            return;
        }
        const QByteArray bytes = reply->readAll();
        if (*written + bytes.size() > maximumBytes) {
            fail(std::make_exception_ptr(WhisperCppModelDownloadError(WhisperCppModelDownloadError::Kind::wrongSize)));
            return;
        }
        if (file->write(bytes) != bytes.size()) {
            fail(std::make_exception_ptr(foundation::FileError::writeUnknown()));
            return;
        }
        *written += bytes.size();
        // The expected length is the server's Content-Length, -1 without one.
        if (progress)
            progress(*written, reply->contentLength());
    });
    const support::CancellationRegistration registration = cancellation.onCancelled([reply = QPointer<platform::HttpReply>(reply), failure] {
        QMetaObject::invokeMethod(
            reply.data(),
            [reply, failure] {
                if (!reply)
                    return;
                if (!*failure)
                    *failure = std::make_exception_ptr(CancellationError());
                if (!reply->isFinished())
                    reply->abort();
            },
            Qt::QueuedConnection);
    });

    if (!reply->isFinished())
        co_await qCoro(reply, &platform::HttpReply::finished);

    const std::optional<int> status = reply->status();
    const platform::HttpReply::Failure error = reply->failure();
    const int code = reply->failureCode();
    const QString message = reply->failureText();
    reply->deleteLater();
    file->close();
    if (*failure)
        std::rethrow_exception(*failure);
    if (cancellation.isCancelled())
        throw CancellationError();
    if (status && (*status < 200 || *status > 299))
        throw WhisperCppModelDownloadError(WhisperCppModelDownloadError::Kind::badResponse, *status);
    if (error != platform::HttpReply::Failure::none)
        throw NetworkError(code, message);
}

void WhisperCppModelDownloader::verify(const QString& file, const WhisperCppModel& model,
                                       support::CancellationToken cancellation)
{
    const QFileInfo info(file);
    if (!info.exists())
        throw FileFrameworkError(FileFrameworkError::noSuchFile);
    if (info.size() != model.byteCount)
        throw WhisperCppModelDownloadError(WhisperCppModelDownloadError::Kind::wrongSize);
    QFile handle(file);
    if (!handle.open(QIODevice::ReadOnly))
        throw FileFrameworkError(FileFrameworkError::noSuchFile);
    // OpenSSL's SHA-256 uses the processor's SHA instructions: several times Qt's own, which
    // stands in when libcrypto cannot be opened.
    const ModelDigestFunctions* openssl
        = platform::SystemLibrary::functions<ModelDigestFunctions>("libcrypto.so.3");
    const auto freeContext = [openssl](EVP_MD_CTX* context) { openssl->contextFree(context); };
    const std::unique_ptr<EVP_MD_CTX, decltype(freeContext)> hash(openssl ? openssl->contextNew() : nullptr,
                                                                  freeContext);
    if (openssl && (!hash || openssl->init(hash.get(), openssl->sha256(), nullptr) != 1))
        throw WhisperCppModelDownloadError(WhisperCppModelDownloadError::Kind::checksumMismatch);
    QCryptographicHash qtHash(QCryptographicHash::Sha256);
    constexpr qint64 chunk = qint64(8) << 20;
    QByteArray bytes(int(chunk), Qt::Uninitialized);
    for (;;) {
        const qint64 read = handle.read(bytes.data(), chunk);
        if (read <= 0)
            break;
        if (cancellation.isCancelled())
            throw CancellationError();
        if (openssl)
            openssl->update(hash.get(), bytes.constData(), size_t(read));
        else
            qtHash.addData(QByteArrayView(bytes.constData(), read));
    }
    QByteArray digest;
    if (openssl) {
        unsigned char bits[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        openssl->finish(hash.get(), bits, &length);
        digest = QByteArray(reinterpret_cast<const char*>(bits), int(length));
    } else {
        digest = qtHash.result();
    }
    if (QString::fromLatin1(digest.toHex()) != model.sha256)
        throw WhisperCppModelDownloadError(WhisperCppModelDownloadError::Kind::checksumMismatch);
}

QCoro::Task<QString> WhisperCppModelDownloader::download(QString identifier, QString folder,
                                                         std::function<void(double)> progress,
                                                         support::CancellationToken cancellation)
{
    const auto found = std::find_if(m_models.begin(), m_models.end(),
                                    [&](const WhisperCppModel& model) { return model.identifier == identifier; });
    if (found == m_models.end() || found->sha256.size() != 64 || !ModelFileDownload::isAllowedSource(found->source))
        throw WhisperCppModelDownloadError(WhisperCppModelDownloadError::Kind::unknownModel);
    const WhisperCppModel model = *found;
    if (!QDir().mkpath(folder))
        throw foundation::FileError::writeNoPermission();
    const QString modelFolder = folder + QLatin1Char('/') + model.identifier;
    const QString partial = folder + QLatin1Char('/') + model.fileName + QStringLiteral(".partial");
    try {
        auto transfer = ModelFileDownload::run(
            model.source, partial, model.byteCount,
            [progress, byteCount = model.byteCount](qint64 written, qint64 expected) {
                const double total = std::max<double>(1, expected > 0 ? double(expected) : double(byteCount));
                if (progress)
                    progress(std::min(1.0, double(written) / total) * 0.97);
            },
            cancellation);
        co_await std::move(transfer);
        // QtConcurrent wraps foreign exceptions: the outcome carries the error itself.
        struct Outcome {
            std::exception_ptr error;
        };
        auto verification = QtConcurrent::run([partial, model, cancellation]() -> Outcome {
            try {
                verify(partial, model, cancellation);
                return {};
            } catch (...) {
                return {std::current_exception()};
            }
        });
        const Outcome outcome = co_await verification;
        if (outcome.error)
            std::rethrow_exception(outcome.error);
        if (cancellation.isCancelled())
            throw CancellationError();
        if (!QDir().mkpath(modelFolder))
            throw foundation::FileError::writeNoPermission();
        const QString target = modelFolder + QLatin1Char('/') + model.fileName;
        if (QFileInfo(target).exists() || QFileInfo(target).isSymLink())
            QFile::remove(target);
        if (!QFile::rename(partial, target))
            throw foundation::FileError::writeUnknown();
    } catch (...) {
        QFile::remove(partial);
        throw;
    }
    if (progress)
        progress(1.0);
    co_return modelFolder;
}

} // namespace vl::speech
