#include "maintenance/whats_new_window.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace vl::maintenance {

WhatsNewView::WhatsNewView(const ReleaseNotesDocument& notes, std::function<void()> done, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("whatsNew"));
    setFixedSize(560, 520);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* view = new ReleaseNotesBlocksView(notes);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view->document()->setDocumentMargin(24);
    layout->addWidget(view, 1);
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(16, 16, 16, 16);
    footer->addStretch();
    auto* button = new QPushButton(QStringLiteral("Continue"));
    button->setObjectName(QStringLiteral("whatsNew.continue"));
    button->setDefault(true);
    button->setAutoDefault(true);
    connect(button, &QPushButton::clicked, this, [done] { if (done) done(); });
    footer->addWidget(button);
    layout->addLayout(footer);
}

WhatsNewWindowController::~WhatsNewWindowController()
{
    delete m_window;
}

void WhatsNewWindowController::show(const QString& releaseNotes)
{
    auto* window = new QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    window->setObjectName(QStringLiteral("whatsNewWindow"));
    window->setWindowTitle(QStringLiteral("What's New in Vellumet"));
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    QPointer<QWidget> weak = window;
    auto* view = new WhatsNewView(ReleaseNotesDocument(releaseNotes), [weak] {
        if (weak)
            weak->close();
    });
    layout->addWidget(view);
    window->setFixedSize(560, 520);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        window->move(screen->availableGeometry().center() - window->rect().center());
    m_window = window;
    window->show();
    window->raise();
    window->activateWindow();
    if (auto* button = window->findChild<QPushButton*>(QStringLiteral("whatsNew.continue")))
        button->setFocus();
}

} // namespace vl::maintenance
