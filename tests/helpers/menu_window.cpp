// A small X11 program with a menu bar, the probe of the shortcut coach's desktop tests: a window
// titled by its first argument whose File menu holds "New Window" (Ctrl+N) and "Recent" (no
// shortcut). It prints, one line each: "ready <window id>" once the window shows, "menu File <x>
// <y>" (the global centre of the File title), "item <x> <y> <title>" for each item once the File
// menu has opened, and "ran: <title>" when an item was chosen.
#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QWindow>

#include <cstdio>

namespace {

void say(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

QString centre(const QPoint& point)
{
    return QStringLiteral("%1 %2").arg(point.x()).arg(point.y());
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("MenuProbe"));
    QMainWindow window;
    window.setWindowTitle(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("Menu window"));
    window.resize(480, 320);
    QMenu* file = window.menuBar()->addMenu(QStringLiteral("File"));
    QAction* newWindow = file->addAction(QStringLiteral("New Window"));
    newWindow->setShortcut(QKeySequence(QStringLiteral("Ctrl+N")));
    file->addAction(QStringLiteral("Recent"));
    QObject::connect(file, &QMenu::triggered, [](QAction* action) { say(QStringLiteral("ran: ") + action->text()); });
    QObject::connect(file, &QMenu::aboutToShow, file, [file] {
        // Once the popup is on the screen, where a user sees it (on a busy X server that can be
        // well after it was asked to show), and placed.
        auto* shown = new QTimer(file);
        QObject::connect(shown, &QTimer::timeout, file, [file, shown] {
            if (!file->isVisible() || !file->windowHandle() || !file->windowHandle()->isExposed())
                return;
            shown->deleteLater();
            shown->stop();
            QTimer::singleShot(100, file, [file] {
                for (QAction* action : file->actions())
                    say(QStringLiteral("item ") + centre(file->mapToGlobal(file->actionGeometry(action).center())) + u' '
                        + action->text());
            });
        });
        shown->start(20);
    });
    window.show();
    window.activateWindow();
    auto* poll = new QTimer(&window);
    QObject::connect(poll, &QTimer::timeout, [&window, poll, file] {
        if (window.windowHandle() && window.windowHandle()->isExposed()) {
            poll->stop();
            say(QStringLiteral("ready %1").arg(quint64(window.winId())));
            QMenuBar* bar = window.menuBar();
            say(QStringLiteral("menu File ") + centre(bar->mapToGlobal(bar->actionGeometry(file->menuAction()).center())));
        }
    });
    poll->start(20);
    return application.exec();
}
