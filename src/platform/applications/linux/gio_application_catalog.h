#pragma once

// The applications of the desktop's own desktop-entry layer (GIO): the entries for which
// g_app_info_should_show answers yes, their localized names, keywords and icons, refreshed when
// GIO's application monitor reports that the application folders changed (the folders of
// XDG_DATA_HOME and XDG_DATA_DIRS). Launching goes through g_app_info_launch, which runs the
// entry's Exec line as an argument vector, never through a shell.
#include "platform/applications/application_catalog.h"

#include <QSet>

namespace vl::platform {

class GioApplicationCatalog final : public ApplicationCatalog {
    Q_OBJECT
public:
    // `ownDesktopId` (for example "vellumet.desktop") is never listed.
    explicit GioApplicationCatalog(QString ownDesktopId, QObject* parent = nullptr);
    ~GioApplicationCatalog() override;

    QList<ApplicationEntry> applications() const override;
    bool launch(const QString& desktopId) override;

    // The applications that declare they open a content type (a MIME type, or a URL scheme as
    // "x-scheme-handler/https"), hidden ones included, by desktop id without ".desktop": the form
    // a running application's bundle identifier takes. Blocking (reads the desktop files): call
    // it once and keep the answer.
    static QSet<QString> handlerIds(const QString& contentType);

private:
    // The entries, read at the first call.
    const QList<ApplicationEntry>& entries() const;
    void reload() const;
    static void monitorChanged(void* monitor, void* self);

    QString m_ownDesktopId;
    // Read at the first call of entries(), which may be a const one.
    mutable QList<ApplicationEntry> m_entries;
    mutable bool m_loaded = false;
    // GIO's application monitor, taken with the first reading (GIO reports changes of what it
    // has read).
    mutable void* m_monitor = nullptr;
    mutable unsigned long m_handler = 0;
};

} // namespace vl::platform
