#pragma once

// What the shortcut recorder needs of the global hot-key coordinator: switching every global hot
// key off while a shortcut is being recorded (so the pressed keys reach the recorder, not a
// registered handler) and on again afterwards. The foundation's GlobalShortcutCoordinator provides
// these through CoordinatorHotKeys; tests use a fake.
namespace vl::shortcuts {

class HotKeySuspending {
public:
    virtual ~HotKeySuspending() = default;

    virtual bool isSuspendedForRecording() const = 0;
    virtual void suspendForRecording() = 0;
    // Registers every desired hot key again and ends the suspension.
    virtual void resumeAfterRecording() = 0;
};

} // namespace vl::shortcuts
