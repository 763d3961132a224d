#pragma once

// The shortcut editors of plugin pages in the settings library's tests: the real editor belongs
// to the application shell, so these tests put a label named "test.shortcutEditor.<shortcut>" in
// its place and check where the page puts it.
#include "core/capability_shortcut.h"
#include "settings/capability_control.h"

#include <QLabel>

namespace vl::test {

inline vl::settings::CapabilityControl::ShortcutEditorMaker shortcutEditorStandIns()
{
    return [](vl::core::CapabilityShortcut shortcut) -> QWidget* {
        auto* label = new QLabel(vl::core::toString(shortcut));
        label->setObjectName(QStringLiteral("test.shortcutEditor.") + vl::core::toString(shortcut));
        return label;
    };
}

} // namespace vl::test
