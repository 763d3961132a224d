#include "settings/widgets/product_folder_row.h"

#include "foundation/file_manager.h"
#include "foundation/product_paths.h"
#include "foundation/web_address_opener.h"
#include "settings/widgets/settings_row_label.h"

#include <QDir>
#include <QHBoxLayout>
#include <QPushButton>

namespace vl::settings {

using foundation::FileManager;
using foundation::ProductPaths;
using foundation::WebAddressOpener;

VellumetFolderRow::VellumetFolderRow(ShowInFinder showInFinder, QWidget* parent)
    : VellumetFolderRow(ProductPaths::current().vellumetFolder, QDir::homePath(), std::move(showInFinder), parent)
{
}

VellumetFolderRow::VellumetFolderRow(const QString& folder, const QString& homeFolder, ShowInFinder showInFinder,
                                     QWidget* parent)
    : QWidget(parent)
    , m_folder(folder)
    , m_showInFinder(std::move(showInFinder))
{
    setObjectName(QStringLiteral("settings.account.vellumetFolder"));
    setAccessibleName(QStringLiteral("Vellumet folder"));

    auto* label = new SettingsRowLabel(QStringLiteral("Vellumet folder"), abbreviatedPath(folder, homeFolder), this);
    label->setObjectName(QStringLiteral("settings.account.vellumetFolder.label"));
    auto* button = new QPushButton(QStringLiteral("Show in Files"), this);
    button->setObjectName(QStringLiteral("settings.account.showVellumetFolder"));
    button->setAccessibleName(QStringLiteral("Show in Files"));
    connect(button, &QPushButton::clicked, this, [this] {
        if (m_showInFinder)
            m_showInFinder(m_folder);
    });

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(label, 1);
    layout->addWidget(button, 0, Qt::AlignVCenter);
}

QString VellumetFolderRow::abbreviatedPath(const QString& path, const QString& homeFolder)
{
    const QString home = QDir::cleanPath(homeFolder);
    if (home.isEmpty() || home == u"/")
        return path;
    if (path == home)
        return QStringLiteral("~");
    if (path.startsWith(home + u'/'))
        return u'~' + path.mid(home.size());
    return path;
}

void VellumetFolderRow::openFolder(const QString& folder, WebAddressOpener& opener)
{
    FileManager::standard().createFolderWithIntermediates(folder);
    opener.openFolder(folder);
}

} // namespace vl::settings
