#include "platform/network/linux/system_certificates.h"

#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>

namespace vl::platform {

void honourSystemCertificateVariables()
{
    // Read again whenever the variables name other places than last time, so that a caller that
    // asks before they are set does not keep the default configuration from them for good.
    static QString seenFile;
    static QString seenFolder;
    static bool seen = false;
    const QString file = qEnvironmentVariable("SSL_CERT_FILE");
    const QString folderValue = qEnvironmentVariable("SSL_CERT_DIR");
    if (seen && file == seenFile && folderValue == seenFolder)
        return;
    seen = true;
    seenFile = file;
    seenFolder = folderValue;
    QList<QSslCertificate> added;
    if (!file.isEmpty())
        added += QSslCertificate::fromPath(file, QSsl::Pem);
    if (!folderValue.isEmpty()) {
        for (const QString& part : folderValue.split(QLatin1Char(':'), Qt::SkipEmptyParts))
            added += QSslCertificate::fromPath(part + QStringLiteral("/*"), QSsl::Pem,
                                               QSslCertificate::PatternSyntax::Wildcard);
    }
    if (added.isEmpty())
        return;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates(added);
    QSslConfiguration::setDefaultConfiguration(configuration);
}

} // namespace vl::platform
