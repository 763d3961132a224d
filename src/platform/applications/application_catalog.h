#pragma once

// The applications a launcher offers: on Linux the desktop entries that a launcher shows, with
// their names in the user's language, their theme icons and their search keywords, started the
// way the desktop starts them (never through a shell). This program's own entry is left out.
//
// Backends: SimulatedApplicationCatalog (tests, no desktop) and GioApplicationCatalog (GIO's
// desktop-entry layer, vl_platform_linux).
//
// Main thread only; signals are emitted on the main thread.
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

namespace vl::platform {

struct ApplicationEntry {
    // The desktop id ("org.example.Editor.desktop"): the entry's identity.
    QString desktopId;
    // The name in the user's language.
    QString name;
    // Extra words a launcher matches ("Text;Editor;"), in the user's language.
    QStringList keywords;
    // A theme icon name, or an absolute path of an icon file; empty when the entry has none.
    QString iconName;
    // The desktop file itself.
    QString filePath;

    friend bool operator==(const ApplicationEntry&, const ApplicationEntry&) = default;
};

class ApplicationCatalog : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~ApplicationCatalog() override;

    // The shown applications, ordered by name (case-insensitively, then by desktop id).
    virtual QList<ApplicationEntry> applications() const = 0;
    // Starts the application; false when the id is unknown or the desktop could not start it.
    virtual bool launch(const QString& desktopId) = 0;

Q_SIGNALS:
    // The installed applications changed; applications() answers the new list.
    void applicationsChanged();
};

// Orders entries as applications() answers them.
void sortApplicationEntries(QList<ApplicationEntry>& entries);

} // namespace vl::platform
