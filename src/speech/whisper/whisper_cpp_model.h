#pragma once

// The one whisper.cpp model that dictation can download: where it comes from, its exact size and
// SHA-256 digest (deployment data of Info.json), and the two questions the loaders ask before
// opening a model: which model file a folder holds, and whether a file starts with ggml's magic.
#include "foundation/platform_error.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>
#include <string>

namespace vl::platform {
class BundleInfo;
}

namespace vl::speech {

struct WhisperCppModel {
    static inline const QString sourceKey = QStringLiteral("VLWhisperModelURL");
    static inline const QString digestKey = QStringLiteral("VLWhisperModelSHA256");

    QString identifier;
    QString fileName;
    QUrl source;
    qint64 byteCount = 0;
    QString sha256;

    // The catalogue's one entry, its source and digest read from the bundle.
    static WhisperCppModel largeV3Turbo(const platform::BundleInfo& bundle);
    static QList<WhisperCppModel> catalogue(const platform::BundleInfo& bundle);

    // The first catalogue entry (in order) whose file exists inside the folder.
    static std::optional<QString> modelFile(const QString& folder, const QList<WhisperCppModel>& catalogue);
    // True when the file's first four bytes are "lmgg" (ggml's magic, little-endian).
    static bool hasModelFileMagic(const QString& file);

    friend bool operator==(const WhisperCppModel&, const WhisperCppModel&) = default;
};

// The file name every loader looks for; the catalogue has one entry.
inline const QString largeV3TurboIdentifier = QStringLiteral("ggml-large-v3-turbo-q5_0");
inline const QString largeV3TurboFileName = QStringLiteral("ggml-large-v3-turbo-q5_0.bin");
constexpr qint64 largeV3TurboByteCount = 574041195;

class WhisperCppModelDownloadError final : public foundation::DomainError {
public:
    enum class Kind { badResponse, unknownModel, wrongSize, checksumMismatch };

    explicit WhisperCppModelDownloadError(Kind kind, int statusCode = 0);
    Kind kind() const { return m_kind; }
    int statusCode() const { return m_statusCode; }
    QString localizedDescription() const;
    foundation::PlatformError platformError() const override;
    const char* what() const noexcept override { return m_what.c_str(); }

    friend bool operator==(const WhisperCppModelDownloadError& a, const WhisperCppModelDownloadError& b)
    {
        return a.m_kind == b.m_kind && a.m_statusCode == b.m_statusCode;
    }

private:
    Kind m_kind;
    int m_statusCode;
    std::string m_what;
};

} // namespace vl::speech
