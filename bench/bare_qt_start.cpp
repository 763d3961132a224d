// The least a Qt Widgets program that lives in the status bar does to start: the application
// object (Qt's libraries loaded and the display connected), a tray icon with a menu, and
// "vellumet: ready" on the event loop's first turn, as Vellumet prints it. bench/start_time.sh -b
// compiles it and times it against CopyQ: what any program built on Qt pays here before it does
// anything of its own. It runs until it is ended by a signal.
#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTextStream>
#include <QTimer>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QPixmap picture(22, 22);
    picture.fill(Qt::black);
    QSystemTrayIcon tray{QIcon(picture)};
    QMenu menu;
    menu.addAction(QStringLiteral("Quit"), &application, &QApplication::quit);
    tray.setContextMenu(&menu);
    tray.show();
    QTimer::singleShot(0, &application, [] { QTextStream(stdout) << "vellumet: ready\n" << Qt::flush; });
    return application.exec();
}
