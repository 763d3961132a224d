// A share server of the bench's own: the port it took and its owner's first sign-up.
#pragma once

#include "share/share_service.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QUrlQuery>

#include <optional>

// The port a server started with "--listen 127.0.0.1:0" took, read from its "listening on" line;
// 0 when the server ended or said nothing of the kind within 30 s.
inline quint16 shareServerPort(QProcess& server)
{
    static const QRegularExpression listening(QStringLiteral("listening on \\S+:(\\d+)"));
    QByteArray said;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 30000 && server.state() != QProcess::NotRunning) {
        server.waitForReadyRead(1000);
        said += server.readAllStandardOutput();
        const auto match = listening.match(QString::fromUtf8(said));
        if (match.hasMatch())
            return quint16(match.captured(1).toUInt());
    }
    return 0;
}

// The owner's first sign-up on the page the client is handed, as a browser would fill it in, with
// the setup code the server wrote into its data folder.
inline bool shareServerOwnerSignUp(vl::share::ShareService& service, const QString& dataFolder)
{
    std::optional<QUrl> page;
    QCoro::waitFor([](vl::share::ShareService& service, std::optional<QUrl>* out) -> QCoro::Task<void> {
        try {
            out->emplace(co_await service.signUpLink());
        } catch (...) {
        }
    }(service, &page));
    QFile code(dataFolder + QStringLiteral("/setup-code"));
    if (!page || !code.open(QIODevice::ReadOnly))
        return false;
    QUrlQuery form;
    form.addQueryItem(QStringLiteral("setup"), QString::fromLatin1(code.readAll().trimmed()));
    form.addQueryItem(QStringLiteral("password"), QStringLiteral("benchmark-owner"));
    form.addQueryItem(QStringLiteral("repeat"), QStringLiteral("benchmark-owner"));
    form.addQueryItem(QStringLiteral("match"), QStringLiteral("yes"));
    QNetworkAccessManager browser;
    QNetworkRequest request(*page);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    QNetworkReply* reply = browser.post(request, form.toString(QUrl::FullyEncoded).toUtf8());
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const bool signedIn = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
    reply->deleteLater();
    return signedIn;
}
