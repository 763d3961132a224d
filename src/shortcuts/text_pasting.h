#pragma once

// Putting text into whichever application is in front: the text goes onto the clipboard and a
// synthetic paste chord follows; keyword expansion also deletes the typed keyword first. Every
// requirement throws TextPasteFailure. The composition root hands the capabilities either the
// working paster (SystemTextPaster) or the one that does nothing (InertTextPaster).
#include "shortcuts/text_paste_error.h"

#include <QString>

#include <functional>

namespace vl::shortcuts {

class TextPasting {
public:
    virtual ~TextPasting() = default;

    // Writes the text to the clipboard (concealed: marked so that clipboard managers neither
    // record nor share it), tells the clipboard history to ignore that write, and posts the
    // paste chord.
    virtual void paste(const QString& text, bool concealed) = 0;
    // Posts the paste chord only; the caller filled the clipboard itself.
    virtual void pressPaste() = 0;
    // Posts `count` presses of Delete (backspace); none for a count below 1.
    virtual void deleteBackward(int count) = 0;
    // Runs `ready` once keys asked for then would go out at once (on Linux the keys wait while the
    // user still holds a modifier): a caller whose Delete presses must not meet keys the user typed
    // meanwhile looks at those first. At once when nothing holds keys back.
    virtual void whenReadyToType(std::function<void()> ready)
    {
        if (ready)
            ready();
    }
    // Runs `arrived` once the text pasted last has reached the application in front: it read the
    // clipboard after the paste chord went out (or could not have, or took too long). Keys meant to
    // follow the text wait for this: an application may handle keys that come while it fetches
    // the clipboard before the text. At once when the paster cannot tell.
    virtual void whenPasteArrives(std::function<void()> arrived)
    {
        if (arrived)
            arrived();
    }
};

// Pasting switched off: every requirement throws `unavailable` at once and touches nothing.
class InertTextPaster final : public TextPasting {
public:
    void paste(const QString&, bool) override { throw TextPasteFailure(TextPasteError::unavailable); }
    void pressPaste() override { throw TextPasteFailure(TextPasteError::unavailable); }
    void deleteBackward(int) override { throw TextPasteFailure(TextPasteError::unavailable); }
};

} // namespace vl::shortcuts
