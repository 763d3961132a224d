// A small X11 program with one text field, the target of the desktop tests that type or paste
// into another application: it shows a window titled by its first argument, takes the keyboard,
// prints "ready" once the window is exposed and then every change of the field's text, one line
// each, prefixed "text: ". With "--password" as its second argument the field is a password field.
// With "--times" instead, each line starts with the monotonic clock in microseconds ("at <us> "),
// every key press the field receives is printed too ("at <us> key <text>"), and Escape empties the
// field: what the snippet latency benchmark reads. It then also owns the clipboard (a user's copy).
// A line "tell focus" on its input makes it tell the accessibility bus that its field has the
// focus, whatever has the keyboard: what an application does that takes in its focus late.
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QByteArray>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <ctime>

#include <unistd.h>

namespace {

unsigned long long monotonicMicroseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<unsigned long long>(now.tv_sec) * 1000000ull + static_cast<unsigned long long>(now.tv_nsec) / 1000;
}

// Notes each key press as it reaches the field, before the field acts on it.
class KeyTimes final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            std::printf("at %llu key %s\n", monotonicMicroseconds(), key->text().toUtf8().constData());
            std::fflush(stdout);
            if (key->key() == Qt::Key_Escape) {
                static_cast<QLineEdit*>(watched)->clear();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QLineEdit field;
    field.setWindowTitle(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("Text field"));
    field.resize(400, 60);
    if (argc > 2 && QByteArray(argv[2]) == "--password")
        field.setEchoMode(QLineEdit::Password);
    const bool times = argc > 2 && QByteArray(argv[2]) == "--times";
    if (times) {
        field.installEventFilter(new KeyTimes(&field));
        // A user's copy, owned by this program: an expansion keeps it for later from here.
        QGuiApplication::clipboard()->setText(QStringLiteral("what the user copied"));
    }
    QObject::connect(&field, &QLineEdit::textChanged, [times](const QString& text) {
        if (times)
            std::printf("at %llu ", monotonicMicroseconds());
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
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray lines;
    QObject::connect(&input, &QSocketNotifier::activated, [&field, &input, &lines] {
        char buffer[256];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            input.setEnabled(false);
            return;
        }
        lines.append(buffer, got);
        for (qsizetype end = lines.indexOf('\n'); end >= 0; end = lines.indexOf('\n')) {
            const QByteArray line = lines.left(end);
            lines.remove(0, end + 1);
            if (line == "tell focus") {
                QAccessibleEvent focus(&field, QAccessible::Focus);
                QAccessible::updateAccessibility(&focus);
                std::printf("told focus\n");
                std::fflush(stdout);
            }
        }
    });
    return application.exec();
}
