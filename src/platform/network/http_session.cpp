#include "platform/network/http_session.h"

#include <arpa/inet.h>
#include <netinet/in.h>

namespace vl::platform {

HttpSession::~HttpSession() = default;

std::chrono::milliseconds HttpSession::deadlineOf(const HttpRequest& request) const
{
    if (request.deadline.count() > 0)
        return request.deadline;
    return m_options.deadline.count() > 0 ? m_options.deadline : longestDeadline;
}

bool isLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // Parsed here rather than by the network stack, which would be loaded only to look at a name.
    for (const QChar c : host) {
        if (c.isSpace())
            return false;
    }
    QByteArray text = host.toLatin1();
    if (text.startsWith('[') && text.endsWith(']'))
        text = text.mid(1, text.size() - 2);
    if (!text.contains(':')) {
        in_addr v4{};
        // inet_aton takes every form an address may be written in (127.1, 0x7f.0.0.1).
        return ::inet_aton(text.constData(), &v4) != 0 && (ntohl(v4.s_addr) >> 24) == 127;
    }
    if (const qsizetype scope = text.indexOf('%'); scope >= 0)
        text.truncate(scope);
    in6_addr v6{};
    if (::inet_pton(AF_INET6, text.constData(), &v6) != 1)
        return false;
    return IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
}

} // namespace vl::platform
