#pragma once
// The keyboard of the review window: Return keeps the recording, Escape steps back one level,
// Space plays and pauses, Ctrl+C copies, Ctrl+Z and Ctrl+Shift+Z undo and redo, letters and digits
// choose and work the edit tools. Every key-down is first decided (reading state only) and then
// performed. Keys and modifiers are in the stored form (virtual key codes; command, shift, option,
// control); on Linux an in-window Command is Ctrl and Super counts as control.
#include "recording/edit/ui/recording_edit_tool.h"

#include <QString>

#include <optional>

class QKeyEvent;

namespace vl::recording {

enum class RecordingReviewKeyCommand {
    chooseTool,
    save,
    copy,
    close,
    cancelDiscard,
    togglePlayback,
    focusBar,
    swallow,
    passThrough,
    leaveTool,
    undo,
    redo,
    cutSelection,
    markIn,
    markOut,
    deleteBlur,
    nextBlur,
    cancelExport,
    dismissSaveQuestion,
    saveEdited,
    retryExport,
    downloadSpeechModel,
    dismissDownloadQuestion,
};
QString toString(RecordingReviewKeyCommand command);

struct RecordingReviewKeyDecision {
    RecordingReviewKeyCommand command = RecordingReviewKeyCommand::passThrough;
    // The tool of chooseTool.
    std::optional<RecordingEditTool> tool;
    friend bool operator==(const RecordingReviewKeyDecision&, const RecordingReviewKeyDecision&) = default;
};

// Virtual key codes the decision knows.
namespace reviewkey {
inline constexpr int tab = 48;
inline constexpr int space = 49;
inline constexpr int escape = 53;
inline constexpr int returnKey = 36;
inline constexpr int keypadEnter = 76;
inline constexpr int deleteKey = 51;
inline constexpr int forwardDelete = 117;
inline constexpr int c = 8;
inline constexpr int z = 6;
} // namespace reviewkey

struct RecordingReviewKeyModifiers {
    bool shift = false;
    bool control = false;
    bool option = false;
    bool command = false;
    bool any() const { return shift || control || option || command; }
    friend bool operator==(const RecordingReviewKeyModifiers&, const RecordingReviewKeyModifiers&) = default;
};

// One key-down with what the decision reads of the window and the review.
struct RecordingReviewKeyInput {
    // -1 for a key without a virtual key code.
    int keyCode = -1;
    RecordingReviewKeyModifiers modifiers;
    // The characters ignoring modifiers; none for a key that types nothing.
    std::optional<QString> characters;
    // A review is shown, not making way, and the event belongs to its window.
    bool isForReview = true;
    // An input method shows a preedit text.
    bool composing = false;
    // Keyboard focus rests on a control of the window outside the player.
    bool focusOnControl = false;
    // A key claim of the program's own windows takes this key.
    bool claimed = false;
    bool isConfirmingDiscard = false;
    bool isAskingToSaveEdits = false;
    bool isAskingToDownloadSpeechModel = false;
    bool exporting = false;
    bool exportFailed = false;
    std::optional<RecordingEditTool> tool;
    int blurCount = 0;
};

// The command for a key-down; reads its input only.
RecordingReviewKeyDecision decideReviewKey(const RecordingReviewKeyInput& input);

// Whether an auto-repeated key-down performs the command again (undo, marks, Escape's steps) or
// is swallowed without effect (saving, copying, closing, cutting, choosing a tool).
bool actsOnRepeat(RecordingReviewKeyCommand command);

// Whether a key counts as the letter ("c" or "z"): by its characters when they hold a Latin
// letter, else (a non-Latin layout) by the key's position.
bool isReviewLetter(const RecordingReviewKeyInput& input, QChar letter);

// The key code, modifiers and characters of a Qt key event, in the stored form: Ctrl is command,
// Super control, Alt option; the letters C and Z are also known by their X key codes (54 and 52),
// which a non-Latin layout types other characters on.
RecordingReviewKeyInput reviewKeyInput(const QKeyEvent& event);

} // namespace vl::recording
