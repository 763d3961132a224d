#pragma once

// The production decode reporter: one error line in the "preferences" log category.
#include "shortcuts/shortcut_decode_reporting.h"
#include "support/log.h"

namespace vl::shortcuts {

class OSLogShortcutDecodeReporter final : public ShortcutDecodeReporting {
public:
    OSLogShortcutDecodeReporter();

    // "shortcuts not decoded stage=<stage> category=<category>".
    void report(ShortcutDecodeStage stage, ShortcutDecodeCategory category) override;

    static ShortcutDecodeCategory category(const std::exception& error) { return decodeCategory(error); }

private:
    support::Log m_logger;
};

} // namespace vl::shortcuts
