#pragma once

// The settings row that names the product folder, shows where it is (the home folder as "~") and
// opens it in the file manager. The settings window places it among its rows; the composition
// root supplies the action that opens the folder (normally VellumetFolderRow::openFolder).
#include <QString>
#include <QWidget>

#include <functional>

class QPushButton;

namespace vl::foundation {
class WebAddressOpener;
}

namespace vl::settings {

class VellumetFolderRow : public QWidget {
    Q_OBJECT

public:
    // Runs on the main thread with the folder's path.
    using ShowInFinder = std::function<void(const QString& folder)>;

    // The product folder of the running program.
    explicit VellumetFolderRow(ShowInFinder showInFinder, QWidget* parent = nullptr);
    VellumetFolderRow(const QString& folder, const QString& homeFolder, ShowInFinder showInFinder,
                      QWidget* parent = nullptr);

    QString folder() const { return m_folder; }

    // The path with a leading home folder shown as "~".
    static QString abbreviatedPath(const QString& path, const QString& homeFolder);

    // Creates the folder (with what is missing above it; an error is ignored, for example because
    // it exists) and shows it through the opener; the outcome is not reported.
    static void openFolder(const QString& folder, foundation::WebAddressOpener& opener);

private:
    QString m_folder;
    ShowInFinder m_showInFinder;
};

} // namespace vl::settings
