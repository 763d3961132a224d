#pragma once

// What's New: a fixed 560 × 520 window "What's New in Vellumet" with the running version's notes
// and a Continue button (Return), shown once after an update.
#include "maintenance/release_notes_document.h"
#include "maintenance/update_status.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace vl::maintenance {

class WhatsNewView : public QWidget {
public:
    WhatsNewView(const ReleaseNotesDocument& notes, std::function<void()> done, QWidget* parent = nullptr);
};

class WhatsNewWindowController final : public WhatsNewPresenting {
public:
    ~WhatsNewWindowController() override;
    void show(const QString& releaseNotes) override;
    QWidget* window() const { return m_window; }

private:
    QPointer<QWidget> m_window;
};

} // namespace vl::maintenance
