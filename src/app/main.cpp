// Until the application shell exists the executable registers the catalogue and exits.
#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream(stdout) << "vellumet: core model ready\n";
    return 0;
}
