#pragma once

// A pasteboard that tests (and a run without a desktop) drive by hand: other programs copy
// through copyFromOtherApplication, and writes can be made to fail the way a desktop clipboard
// fails, half done: a failing write leaves only the item's first type behind (for a concealed
// text, the bare text without its markers), which is what callers must clean up after.
#include "platform/pasteboard/pasteboard.h"

#include <vector>

namespace vl::platform {

class SimulatedPasteboard final : public Pasteboard {
    Q_OBJECT
public:
    using Pasteboard::Pasteboard;

    qint64 changeCount() const override { return m_changeCount; }
    std::optional<PasteboardItem> contents() const override { return m_contents; }
    bool write(const PasteboardItem& item) override;
    bool clear() override;
    // Reads at once, unless reads are held back (below); names the copying program as the owner.
    void read(const PasteboardReadLimits& limits, std::function<void(PasteboardRead)> done) override;

    // ---- driving ----------------------------------------------------------------------------
    // Another program copies the item (none: it empties the clipboard); `owner`, when given, is
    // the program the desktop names as the owner of the contents.
    void copyFromOtherApplication(const std::optional<PasteboardItem>& item,
                                  const std::optional<RunningApplication>& owner = std::nullopt);
    // Held back, reads wait until answerHeldReads(), as a transfer from a slow program does; the
    // answer is what the clipboard holds then.
    void holdReads(bool held) { m_holdReads = held; }
    // Answers the reads asked for so far; the number answered.
    int answerHeldReads();
    // The next `count` writes fail half done; clearing keeps working.
    void failNextWrites(int count) { m_failingWrites = count; }
    // Another program reads what this program wrote (counted until the next change).
    void readByOtherApplication() { m_readsByOthers = m_readsByOthers.value_or(0) + 1; }
    // Whether reads by others are counted (off: readsByOthers() is none).
    void countReadsByOthers(bool counted) { m_countsReads = counted; }
    std::optional<qint64> readsByOthers() const override
    {
        return m_countsReads ? std::optional<qint64>(m_readsByOthers.value_or(0)) : std::nullopt;
    }

    // Offers the contents as the primary selection until the next change (the simulated desktop
    // keeps one), when the program wrote them.
    bool offerAsSelection() override
    {
        if (!m_lastChangeOwn)
            return false;
        m_selection = m_contents;
        return m_selection.has_value();
    }

    // ---- observation ------------------------------------------------------------------------
    // What the program offers as the primary selection now; none when it offers nothing.
    const std::optional<PasteboardItem>& selection() const { return m_selection; }
    // The contents after each change the program made (write or clear), in order; none for an
    // empty clipboard.
    const std::vector<std::optional<PasteboardItem>>& ownChanges() const { return m_ownChanges; }

private:
    std::optional<qint64> m_readsByOthers;
    bool m_countsReads = false;
    void change(std::optional<PasteboardItem> contents, bool own);

    std::optional<PasteboardItem> m_contents;
    std::optional<PasteboardItem> m_selection;
    bool m_lastChangeOwn = false;
    std::optional<RunningApplication> m_owner;
    bool m_holdReads = false;
    std::vector<std::pair<PasteboardReadLimits, std::function<void(PasteboardRead)>>> m_heldReads;
    qint64 m_changeCount = 0;
    int m_failingWrites = 0;
    std::vector<std::optional<PasteboardItem>> m_ownChanges;
};

} // namespace vl::platform
