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

    explicit ScreengrabRecordingRows(Maker maker);
    ~ScreengrabRecordingRows() override;

    std::vector<IndexedRecording> recordings() const override;
    void load() override;
    void refreshMissing() override;
    void remove(const QString& folder) override;
    std::optional<QStringList> savedPlaybackFiles(const IndexedRecording& recording) const override;
    QCoro::Task<std::optional<QString>> posterFrame(const IndexedRecording& recording) override;
    std::optional<QString> existingPosterFrame(const IndexedRecording& recording) const override;

    recording::RecordingLibrary* library() const { return m_library.get(); }

private:
    recording::RecordingLibrary& made();

    Maker m_maker;
    std::unique_ptr<recording::RecordingLibrary> m_library;
};

} // namespace vl::screengrabs
