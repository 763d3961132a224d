// vellumet-share-server: the server a Vellumet user points Settings › ScreenGrabs › Sharing › Server
// at. It prints "listening on <address>" once it answers, and "set-up code <code>" while it has no
// owner yet.
#include "share/server/share_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslKey>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <limits>

#include <malloc.h>
#include <sys/resource.h>

namespace {

int fail(const QString& sentence)
{
    std::fprintf(stderr, "vellumet-share-server: %s\n", qPrintable(sentence));
    return 2;
}

// Bytes, or a whole number with one binary unit: K, M, G, T (2G is 2 GiB).
std::optional<qint64> parseSize(QString text)
{
    text = text.trimmed().toUpper();
    qint64 unit = 1;
    const std::pair<QChar, qint64> units[] = {{u'K', qint64(1) << 10}, {u'M', qint64(1) << 20},
                                              {u'G', qint64(1) << 30}, {u'T', qint64(1) << 40}};
    for (const auto& [suffix, factor] : units) {
        if (text.endsWith(suffix)) {
            unit = factor;
            text.chop(1);
            break;
        }
    }
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    bool ok = false;
    const qint64 number = text.toLongLong(&ok);
    if (!ok || !digits.match(text).hasMatch() || number > std::numeric_limits<qint64>::max() / unit)
        return std::nullopt;
    return number * unit;
}

} // namespace

int main(int argc, char** argv)
{
    // Each request holds a part of up to 8 MiB. While an upload runs, the next part reuses the
    // memory of the last one: memory fresh from the system is filled page by page, several times
    // slower than memory already mapped (on virtual machines many times). The allocator keeps what
    // is freed (nothing up to 32 MiB is mapped alone) and gives it back once the server is idle.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    // A file size limit (ulimit -f) reached by a write would end the process; the write fails
    // instead, and the request that made it is answered with an error as on a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vellumet-share-server"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Keeps the recordings shared with Vellumet's Share Link."));
    parser.addHelpOption();
    const QCommandLineOption data(QStringLiteral("data"), QStringLiteral("The folder shares are kept in."),
                                  QStringLiteral("folder"));
    const QCommandLineOption listen(QStringLiteral("listen"),
                                    QStringLiteral("Address and port to answer on (default 127.0.0.1:8443; port 0 "
                                                   "picks one)."),
                                    QStringLiteral("address:port"), QStringLiteral("127.0.0.1:8443"));
    const QCommandLineOption certificate(QStringLiteral("certificate"),
                                         QStringLiteral("PEM file of the certificate (and its chain)."),
                                         QStringLiteral("file"));
    const QCommandLineOption key(QStringLiteral("key"), QStringLiteral("PEM file of the certificate's private key."),
                                 QStringLiteral("file"));
    const QCommandLineOption publicAddress(QStringLiteral("public-url"),
                                           QStringLiteral("The address users reach the server at, when a proxy "
                                                          "stands in front of it."),
                                           QStringLiteral("url"));
    const QCommandLineOption limit(QStringLiteral("limit"), QStringLiteral("Storage limit (bytes, or with K, M, G, T)."),
                                   QStringLiteral("size"));
    const QCommandLineOption keepDays(QStringLiteral("keep-days"),
                                      QStringLiteral("Days a share is kept (0: until it is stopped; default 30)."),
                                      QStringLiteral("days"), QStringLiteral("30"));
    const QCommandLineOption faults(QStringLiteral("faults"), QStringLiteral("A fault script for tests (JSON)."),
                                    QStringLiteral("file"));
    parser.addOptions({data, listen, certificate, key, publicAddress, limit, keepDays, faults});
    parser.process(application);

    vl::share::server::ShareServerOptions options;
    options.dataFolder = parser.value(data);
    if (options.dataFolder.isEmpty())
        return fail(QStringLiteral("--data names the folder shares are kept in."));
    if (parser.isSet(publicAddress)) {
        const QUrl url(parser.value(publicAddress), QUrl::StrictMode);
        if (!url.isValid() || url.host().isEmpty() || url.scheme() != QStringLiteral("https"))
            return fail(QStringLiteral("--public-url is an https address."));
        options.publicAddress = url;
    }
    if (parser.isSet(limit)) {
        options.limitBytes = parseSize(parser.value(limit));
        if (!options.limitBytes)
            return fail(QStringLiteral("--limit is a size such as 20G."));
    }
    bool ok = false;
    options.keepDays = parser.value(keepDays).toInt(&ok);
    if (!ok || options.keepDays < 0)
        return fail(QStringLiteral("--keep-days is a number of days."));

    const QString listenText = parser.value(listen);
    const qsizetype colon = listenText.lastIndexOf(u':');
    QString host = listenText.left(colon);
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    const QHostAddress address(host == QStringLiteral("localhost") ? QStringLiteral("127.0.0.1") : host);
    const uint port = listenText.mid(colon + 1).toUInt(&ok);
    if (colon < 0 || address.isNull() || !ok || port > 65535)
        return fail(QStringLiteral("--listen is an address and a port, such as 0.0.0.0:8443."));

    std::optional<QSslConfiguration> tls;
    if (parser.isSet(certificate) != parser.isSet(key))
        return fail(QStringLiteral("--certificate and --key go together."));
    if (parser.isSet(certificate)) {
        const auto chain = QSslCertificate::fromPath(parser.value(certificate), QSsl::Pem);
        QFile keyFile(parser.value(key));
        if (chain.isEmpty())
            return fail(QStringLiteral("%1 holds no PEM certificate.").arg(parser.value(certificate)));
        if (!keyFile.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("%1 cannot be read.").arg(parser.value(key)));
        const QByteArray keyText = keyFile.readAll();
        QSslKey privateKey(keyText, QSsl::Rsa);
        if (privateKey.isNull())
            privateKey = QSslKey(keyText, QSsl::Ec);
        if (privateKey.isNull())
            return fail(QStringLiteral("%1 holds no RSA or EC private key in PEM.").arg(parser.value(key)));
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificateChain(chain);
        configuration.setPrivateKey(privateKey);
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        tls = configuration;
    }

    // Every connection may hold a descriptor for its socket and one for a file it sends; a few
    // more are kept for the data folder and those waiting past the cap. Taking connections until
    // descriptors ran out would leave the listening socket ready and accepting failing, in a loop.
    rlimit descriptors{};
    if (getrlimit(RLIMIT_NOFILE, &descriptors) == 0) {
        const rlim_t wanted = std::min<rlim_t>(descriptors.rlim_max, 16384);
        if (descriptors.rlim_cur < wanted) {
            descriptors.rlim_cur = wanted;
            setrlimit(RLIMIT_NOFILE, &descriptors);
            getrlimit(RLIMIT_NOFILE, &descriptors);
        }
        const qint64 spare = qint64(descriptors.rlim_cur) - 64 - vl::share::server::ShareServerListener::kWaitingConnections;
        options.limits.connections = int(std::clamp<qint64>(spare / 2, 8, 4096));
    }
    vl::share::server::ShareServer server(options);
    QString problem;
    if (!server.open(&problem))
        return fail(problem);
    if (parser.isSet(faults)) {
        QFile file(parser.value(faults));
        if (!file.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("%1 cannot be read.").arg(parser.value(faults)));
        auto rules = vl::share::server::ShareServerFault::parse(file.readAll(), &problem);
        if (!rules)
            return fail(problem);
        server.setFaults(std::move(*rules));
    }
    if (!server.start(address, quint16(port), tls, &problem))
        return fail(problem);
    QTimer idle;
    idle.setSingleShot(true);
    idle.setInterval(std::chrono::seconds(5));
    QObject::connect(&idle, &QTimer::timeout, [] { malloc_trim(0); });
    QObject::connect(&server, &vl::share::server::ShareServer::requestHandled, &idle, qOverload<>(&QTimer::start));
    // The bodies of connections that ended before their request was whole are given back too.
    QObject::connect(&server, &vl::share::server::ShareServer::connectionClosed, &idle, qOverload<>(&QTimer::start));
    // Whoever signs up first becomes the owner: only with the code that whoever started the server sees.
    if (const QString code = server.setUpCode(); !code.isEmpty())
        std::printf("set-up code %s (the first sign-up asks for it)\n", qPrintable(code));
    std::printf("listening on %s\n", qPrintable(server.address().toString()));
    std::fflush(stdout);
    return application.exec();
}
