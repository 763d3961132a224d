#pragma once

// The short code a share server's sign-in page shows and Vellumet shows on the computer being
// signed in: the owner signs a computer in only when both show the same, so a sign-in link made by
// someone else (for their own computer) is seen for what it is. Both sides derive it from the
// one-time code in the page's address (the first four bytes of a SHA-256, as six digits); nothing
// more goes over the wire.
#include <QByteArray>
#include <QCryptographicHash>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

namespace vl::share {

// Six digits, "123 456", from a page's one-time code; empty for an empty code.
inline QString shareSignInCode(const QByteArray& oneTimeCode)
{
    if (oneTimeCode.isEmpty())
        return {};
    QByteArray input = QByteArrayLiteral("vellumet-share-sign-in:");
    input.append(oneTimeCode);
    const QByteArray digest = QCryptographicHash::hash(input, QCryptographicHash::Sha256);
    quint32 number = 0;
    for (int i = 0; i < 4; ++i)
        number = (number << 8) | quint8(digest[i]);
    const QString digits = QStringLiteral("%1").arg(number % 1000000, 6, 10, QChar(u'0'));
    return digits.left(3) + u' ' + digits.mid(3);
}

// The code of a sign-up or sign-in page address ("…/sign-up/?code=…").
inline QString shareSignInCode(const QUrl& page)
{
    return shareSignInCode(QUrlQuery(page).queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded).toLatin1());
}

} // namespace vl::share
