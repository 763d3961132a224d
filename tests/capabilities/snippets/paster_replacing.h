#pragma once

// The program's text paster in the role the composition gives it for keyword expansion: Delete
// presses for the keyword, then the snippet's text pasted.
#include "capabilities/snippets/expansion/keyword_expansion_controller.h"
#include "shortcuts/text_pasting.h"

#include <functional>
#include <utility>
#include <vector>

namespace vl::test {

class PasterReplacing final : public snippets::KeywordReplacing {
public:
    explicit PasterReplacing(shortcuts::TextPasting& paster)
        : m_paster(paster)
    {
    }
    void deleteBackward(int count) override { m_paster.deleteBackward(count); }
    void paste(const QString& text, bool concealed) override { m_paster.paste(text, concealed); }
    // Held, the keys wait as they do while the user holds a modifier, until letGo().
    void whenReadyToType(std::function<void()> ready) override
    {
        if (holdsKeys)
            waiting.push_back(std::move(ready));
        else
            ready();
    }
    void whenPasteArrives(std::function<void()> arrived) override { m_paster.whenPasteArrives(std::move(arrived)); }
    void letGo()
    {
        holdsKeys = false;
        for (auto& ready : std::exchange(waiting, {}))
            ready();
    }

    bool holdsKeys = false;
    std::vector<std::function<void()>> waiting;

private:
    shortcuts::TextPasting& m_paster;
};

} // namespace vl::test
