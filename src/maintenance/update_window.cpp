#include "maintenance/update_window.h"

#include "maintenance/release_notes_document.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>

namespace vl::maintenance {

UpdateWindow::UpdateWindow(QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("updateWindow"));
    setWindowTitle(QStringLiteral("Software Update"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(10);
    m_title = new QLabel;
    QFont font = m_title->font();
    font.setPointSize(15);
    font.setWeight(QFont::DemiBold);
    m_title->setFont(font);
    m_title->setObjectName(QStringLiteral("updateWindow.title"));
    m_message = new QLabel;
    m_message->setWordWrap(true);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setObjectName(QStringLiteral("updateWindow.message"));
    m_body = new QWidget;
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_buttons = new QWidget;
    new QHBoxLayout(m_buttons);
    m_buttons->layout()->setContentsMargins(0, 6, 0, 0);
    layout->addWidget(m_title);
    layout->addWidget(m_message);
    layout->addWidget(m_body, 1);
    layout->addWidget(m_buttons);
    resize(520, 200);
}

QString UpdateWindow::titleText() const { return m_title->text(); }
QString UpdateWindow::messageText() const { return m_message->text(); }

void UpdateWindow::reset()
{
    while (QLayoutItem* item = m_bodyLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    while (QLayoutItem* item = m_buttons->layout()->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

namespace {
QPushButton* addButton(QWidget* row, const QString& title, const QString& name, std::function<void()> action)
{
    auto* button = new QPushButton(title);
    button->setObjectName(name);
    QObject::connect(button, &QPushButton::clicked, row, [action] {
        if (action)
            action();
    });
    row->layout()->addWidget(button);
    return button;
}
} // namespace

void UpdateWindow::showUpToDate(const QString& runningVersion)
{
    reset();
    m_title->setText(QStringLiteral("You’re up to date!"));
    m_message->setText(QStringLiteral("Vellumet %1 is currently the newest version available.").arg(runningVersion));
    static_cast<QHBoxLayout*>(m_buttons->layout())->addStretch();
    addButton(m_buttons, QStringLiteral("OK"), QStringLiteral("updateWindow.ok"), [this] { close(); })->setDefault(true);
    resize(460, 150);
}

void UpdateWindow::showAvailable(const UpdateItem& item, const QString& runningVersion)
{
    reset();
    m_title->setText(QStringLiteral("A new version of Vellumet is available!"));
    m_message->setText(QStringLiteral("Vellumet %1 is now available—you have %2. Would you like to install it now?")
                           .arg(item.version, runningVersion));
    auto* notes = new ReleaseNotesBlocksView(ReleaseNotesDocument(item.notes));
    notes->setFrameShape(QFrame::StyledPanel);
    notes->document()->setDocumentMargin(9);
    m_bodyLayout->addWidget(notes);
    addButton(m_buttons, QStringLiteral("Version History"), QStringLiteral("updateWindow.versionHistory"),
              [this] { if (onVersionHistory) onVersionHistory(); });
    addButton(m_buttons, QStringLiteral("Skip This Version"), QStringLiteral("updateWindow.skip"), [this] {
        if (onSkip)
            onSkip();
        close();
    });
    static_cast<QHBoxLayout*>(m_buttons->layout())->addStretch();
    addButton(m_buttons, QStringLiteral("Remind Me Later"), QStringLiteral("updateWindow.later"), [this] {
        if (onLater)
            onLater();
        close();
    });
    addButton(m_buttons, QStringLiteral("Install Update"), QStringLiteral("updateWindow.install"), [this] {
        if (onInstall)
            onInstall();
        close();
    })->setDefault(true);
    resize(620, 440);
}

void UpdateWindow::showFailure(const QString& message)
{
    reset();
    m_title->setText(QStringLiteral("Update Error!"));
    m_message->setText(message);
    static_cast<QHBoxLayout*>(m_buttons->layout())->addStretch();
    addButton(m_buttons, QStringLiteral("OK"), QStringLiteral("updateWindow.ok"), [this] { close(); })->setDefault(true);
    resize(460, 150);
}

} // namespace vl::maintenance
