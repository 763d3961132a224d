#pragma once
// A GitHub repository a review is about, read from what a person types or pastes; the guess of it
// from the website or application in front; and the memory of links that makes the guess.
#include "foundation/json_file_store.h"
#include "recording/engine/context/recording_capture_context.h"

#include <QJsonValue>
#include <QString>

#include <map>
#include <memory>
#include <optional>

namespace vl::recording {

struct RecordingRepository {
    QString owner;
    QString name;

    // owner "/" name: also its whole JSON form.
    QString description() const { return owner + QLatin1Char('/') + name; }
    // owner/name, a GitHub web address of it (or of anything inside it), or the address without
    // its scheme; none otherwise.
    static std::optional<RecordingRepository> parse(const QString& text);

    QJsonValue toJson() const { return description(); }
    // Fails with "Not owner/name" for a string the parser refuses.
    static RecordingRepository fromJson(const QJsonValue& value);

    friend bool operator==(const RecordingRepository&, const RecordingRepository&) = default;
};

struct RecordingRepositoryGuess {
    enum class SourceKind { website, app };
    RecordingRepository repository;
    SourceKind sourceKind = SourceKind::website;
    // The key that matched: a domain or development host, or a bundle identifier.
    QString source;
    friend bool operator==(const RecordingRepositoryGuess&, const RecordingRepositoryGuess&) = default;
};

// Main thread only.
class RecordingRepositoryMemory {
public:
    struct Stored {
        std::map<QString, RecordingRepository> websites;
        std::map<QString, RecordingRepository> apps;
        QJsonValue toJson() const;
        static Stored fromJson(const QJsonValue& value);
        friend bool operator==(const Stored&, const Stored&) = default;
    };

    static constexpr const char* fileName = "screencast-repositories.json";

    // Loads the file at once. `copiesFolder` empty: the folder that holds the file.
    RecordingRepositoryMemory(const QString& file, const QString& copiesFolder = {},
                              foundation::FileManager* fileManager = nullptr);

    const Stored& stored() const { return m_stored; }
    bool isWritable() const { return m_store.isWritable(); }

    std::optional<RecordingRepositoryGuess> guess(const RecordingCaptureContext& context) const;
    // Links the repository to the context's domain, else development host, else application; writes
    // the file when that changed something and the file may be written.
    void remember(const RecordingRepository& repository, const RecordingCaptureContext& context);

private:
    foundation::JSONFileStore<Stored> m_store;
    Stored m_stored;
};

} // namespace vl::recording
