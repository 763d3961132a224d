#pragma once

// A key display presenter that keeps everything it is asked to draw, for tests of the engine and
// of what the composition connects to it.
#include "capabilities/keystrokes/model/key_display_presenting.h"

#include <QStringList>

#include <vector>

namespace vl::test {

using keystrokes::KeyDisplayContent;

class RecordingKeyDisplayPresenter final : public keystrokes::KeyDisplayPresenting {
public:
    QList<QWidget*> overlayWindows() const override { return windows; }
    std::function<void()>& onWindowsChange() override { return changed; }
    void show(const KeyDisplayContent& content, bool animated) override
    {
        shown.push_back(content);
        animations.push_back(animated);
        isShown = true;
    }
    void hide() override
    {
        ++hides;
        isShown = false;
    }

    const KeyDisplayContent& last() const { return shown.back(); }
    QStringList lastTexts() const
    {
        QStringList texts;
        for (const auto& entry : last().entries)
            texts.append(entry.text);
        return texts;
    }

    QList<QWidget*> windows;
    std::function<void()> changed;
    std::vector<KeyDisplayContent> shown;
    std::vector<bool> animations;
    int hides = 0;
    bool isShown = false;
};

} // namespace vl::test
