#pragma once

// The recordings library as the ScreenGrabs tab reads it: made, and its index loaded, the first
// time the tab shows (nothing of it runs at start); its entries turned into the tab's recording
// rows; a take read back only when every playback file named in the index is a plain name in
// its folder and exists.
#include "capabilities/screengrabs/tab/screengrabs_tab_content.h"

#include <functional>
#include <memory>

namespace vl::recording {
class RecordingLibrary;
struct IndexedRecording;
} // namespace vl::recording

namespace vl::screengrabs {

IndexedRecording screengrabRecording(const recording::IndexedRecording& entry);

class ScreengrabRecordingRows final : public ScreengrabRecordingLibrary {
public:
    using Maker = std::function<std::unique_ptr<recording::RecordingLibrary>()>;
    // A library that someone else keeps (none while it is not made yet), and how it is loaded.
    struct Borrowed {
        std::function<recording::RecordingLibrary*()> library;
        std::function<void()> load;
    };

    explicit ScreengrabRecordingRows(Maker maker);
    explicit ScreengrabRecordingRows(Borrowed borrowed);
    ~ScreengrabRecordingRows() override;

    std::vector<IndexedRecording> recordings() const override;
    void load() override;
    void refreshMissing() override;
    void remove(const QString& folder) override;
    std::optional<QStringList> savedPlaybackFiles(const IndexedRecording& recording) const override;
    QCoro::Task<std::optional<QString>> posterFrame(const IndexedRecording& recording) override;
    std::optional<QString> existingPosterFrame(const IndexedRecording& recording) const override;

    recording::RecordingLibrary* library() const;

private:
    Maker m_maker;
    Borrowed m_borrowed;
    std::unique_ptr<recording::RecordingLibrary> m_owned;
};

} // namespace vl::screengrabs
