#pragma once

// The verified download of the whisper.cpp model: the file is streamed to "<name>.partial" beside
// the model folder, proven complete (exact size, then SHA-256 on a worker) and only then moved into
// the model folder; a partial, oversized or tampered transfer never reaches it. Only https sources
// are fetched (plain http only from the loopback address, for tests), no redirect may lead to a
// less safe address, and a transfer stops as soon as it passes the expected size, so a server
// cannot fill the disk. Nothing is cached. Main thread.
#include "speech/whisper/whisper_cpp_model.h"
#include "support/cancellation_token.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <functional>

namespace vl::speech {

// What the model manager holds its downloader by.
class DictationModelDownloading {
public:
    virtual ~DictationModelDownloading() = default;
    // Gives the installed model's folder. Throws WhisperCppModelDownloadError, CancellationError,
    // or a file or network error (NetworkError).
    virtual QCoro::Task<QString> download(QString identifier, QString folder, std::function<void(double)> progress,
                                          support::CancellationToken cancellation) = 0;
};

class NetworkError final : public foundation::DomainError {
public:
    explicit NetworkError(int code, QString message) : m_code(code), m_message(std::move(message)), m_what(m_message.toStdString()) {}
    foundation::PlatformError platformError() const override { return {QStringLiteral("NSURLErrorDomain"), m_code, std::nullopt}; }
    const char* what() const noexcept override { return m_what.c_str(); }
    const QString& localizedDescription() const { return m_message; }

private:
    int m_code;
    QString m_message;
    std::string m_what;
};

namespace ModelFileDownload {
// Whether a source (or a redirect target, given where it comes from) may be fetched.
bool isAllowedSource(const QUrl& url);
bool isAllowedRedirect(const QUrl& from, const QUrl& to);
// Streams the source into `destination`; stops with wrongSize past `maximumBytes`.
// progress(written, expected): expected is -1 when the server gives no length.
QCoro::Task<void> run(QUrl source, QString destination, qint64 maximumBytes,
                      std::function<void(qint64, qint64)> progress, support::CancellationToken cancellation);
} // namespace ModelFileDownload

class WhisperCppModelDownloader final : public DictationModelDownloading {
public:
    explicit WhisperCppModelDownloader(QList<WhisperCppModel> models) : m_models(std::move(models)) {}

    QCoro::Task<QString> download(QString identifier, QString folder, std::function<void(double)> progress,
                                  support::CancellationToken cancellation) override;

    // Size first (the digest is not computed for a wrong size), then SHA-256 in 8 MiB chunks,
    // checking for cancellation before each. Blocking: runs on a worker.
    static void verify(const QString& file, const WhisperCppModel& model, support::CancellationToken cancellation);

private:
    QList<WhisperCppModel> m_models;
};

} // namespace vl::speech
