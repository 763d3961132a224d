#pragma once

// Removes the model folders of Whisper engines no longer offered, in a way that survives being
// cut short: each folder is first renamed to its hidden ".<name>.removing" folder in one step, and
// a removal folder found at the next start is removed first. Removal never follows a link.
// Then moves a user who had picked a retired engine to the current one (when its model is
// installed) or to the on-device recogniser. Main thread, at start-up.
#include <QString>

#include <functional>

namespace vl::foundation {
class FileManager;
}

namespace vl::speech {

class DictationModelManager;
class DictationSettings;

struct RetiredDictationModels {
    using Rename = std::function<int(const QString& from, const QString& to)>;

    QString modelsRoot;
    foundation::FileManager& fileManager;
    Rename rename;

    // The number of retired folders removed; failures are logged, not thrown.
    int run() const;
};

void reconcileWithInstalledModels(DictationSettings& settings, DictationModelManager& models);

} // namespace vl::speech
