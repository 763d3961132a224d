// A small X11 program with one text field, the target of the desktop tests that type or paste
// into another application: it shows a window titled by its first argument, takes the keyboard,
// prints "ready" once the window is exposed and then every change of the field's text, one line
// each, prefixed "text: ". With "--password" as its second argument the field is a password field.
#include <QApplication>
#include <QByteArray>
#include <QLineEdit>
#include <QTimer>
#include <QWindow>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QLineEdit field;
    field.setWindowTitle(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("Text field"));
    field.resize(400, 60);
    if (argc > 2 && QByteArray(argv[2]) == "--password")
        field.setEchoMode(QLineEdit::Password);
    QObject::connect(&field, &QLineEdit::textChanged, [](const QString& text) {
        std::printf("text: %s\n", text.toUtf8().constData());
        std::fflush(stdout);
    });
    field.show();
    field.activateWindow();
    // Ready once the window manager shows it.
    auto* poll = new QTimer(&field);
    QObject::connect(poll, &QTimer::timeout, [&field, poll] {
        if (field.windowHandle() && field.windowHandle()->isExposed()) {
            poll->stop();
            std::printf("ready %llu\n", static_cast<unsigned long long>(field.winId()));
            std::fflush(stdout);
        }
    });
    poll->start(20);
    return application.exec();
}
