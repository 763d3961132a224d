#pragma once

// Reads a Chromium-family browser's state through the accessibility client: the tab strip of its
// focused window (the first element, breadth first, whose tab-like children include a selected
// one; at most 400 elements), the tab shortcuts its menus show (at most 800 elements), or the
// settings item's shortcut (500) and what the address field shows (500). The version is the one
// the browser's package gives (the accessibility interface reports none of use).
//
// Only tabs that cover an area count: Chromium lists tabs of no height beside the strip's own.
// The reader remembers, per browser process, which tab of which strip its last tab read found
// selected, and hands it on with the next read of that strip (Chromium selects a tab as the
// button goes down, before the coach can look). It also remembers where that strip was: the next
// read of the same window asks the strip itself first, and walks the window only when the strip is
// gone or shows no selected tab (the walk takes Chromium about half a second under load, longer
// than a deliberate click lasts, and the state before the click must be read before it ends).
// With the selection it remembers the strip's tabs and where the new-tab button beside it was, and
// hands them on too: a quick click is read only after Chromium has acted on it.
//
// Called on the detection queue only.
#include "capabilities/coach/detection/chrome/chrome_runtime_state.h"

#include "foundation/accessibility_client.h"

#include <functional>
#include <map>
#include <mutex>

namespace vl::coach {

class SystemChromeRuntimeStateReader final : public ChromeRuntimeStateReading {
public:
    // The browser's version for a process; none when unknown.
    using VersionLookup = std::function<std::optional<QString>(qint32 pid)>;

    SystemChromeRuntimeStateReader(foundation::AccessibilityClient accessibility, VersionLookup version = {});

    ChromeRuntimeState read(qint32 pid, ChromeRuntimeRequirement requirement) override;

    static constexpr int tabStripLimit = 400;
    static constexpr int menuLimit = 500;
    static constexpr int addressLimit = 500;
    static constexpr int tabShortcutLimit = 800;

private:
    using Element = platform::AccessibilityElement;
    // Breadth first from `root` over at most `limit` distinct elements; `visit` sees each element
    // with its children and answers whether the walk may stop (it found what it looks for).
    void walk(const Element& root, int limit,
              const std::function<bool(const Element&, const std::vector<Element>&)>& visit) const;
    foundation::AXNodeSnapshot nodeSnapshot(const Element& element) const;
    // The strip whose children are `below`: its tabs that cover an area, when one is selected.
    std::optional<ChromeTabState> tabStripOf(const Element& element, const std::vector<Element>& below) const;
    // The strip of `window`: the one the last read found there, asked directly, or else the
    // first found by walking the window (remembered for the next read).
    std::optional<ChromeTabState> readTabStrip(qint32 pid, const Element& window);
    bool coversAnArea(const Element& element) const;
    ChromeTabShortcutState readTabShortcuts(const Element& application) const;
    LiveShortcutResolution settingsShortcut(const Element& application) const;
    ChromeNavigationDestination findDestination(const Element& window) const;
    std::vector<Element> children(const Element& element) const;
    std::optional<QString> text(const QString& attribute, const Element& element) const;
    // Where the new-tab button beside the strip last read in the process is; none when the strip
    // has none that covers an area.
    std::optional<foundation::AXFrameSnapshot> newTabButtonFrame(qint32 pid);
    std::optional<foundation::AXFrameSnapshot> frameOf(const Element& element) const;
    // The strip as this process last showed it (its selection, tabs and new-tab button), and the
    // new reading remembered.
    void rememberStrip(qint32 pid, ChromeTabState& strip, const std::optional<foundation::AXFrameSnapshot>& newTabButton);

    // The most browser processes whose last selection is remembered.
    static constexpr size_t rememberedProcesses = 16;

    foundation::AccessibilityClient m_accessibility;
    VersionLookup m_version;
    struct LastStrip {
        QString containerToken;
        std::optional<QString> selectedToken;
        std::vector<QString> tabTokens;
        std::optional<foundation::AXFrameSnapshot> newTabButton;
    };
    std::mutex m_mutex;
    std::map<qint32, LastStrip> m_lastStrips;
    // Per browser process: the window and the strip element the last walk found, and the new-tab
    // button found beside that strip (looked for once per strip, and again when it stops answering).
    struct StripPlace {
        QString windowToken;
        Element strip;
        bool newTabButtonSought = false;
        std::optional<Element> newTabButton;
    };
    std::map<qint32, StripPlace> m_stripPlaces;
};

} // namespace vl::coach
