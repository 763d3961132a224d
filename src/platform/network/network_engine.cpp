#include "platform/network/network_engine.h"

#include "platform/engines/engine_modules.h"

#include <QMetaObject>

namespace vl::platform {

namespace {

// Stands in for every reply when the module cannot be opened: it fails after the caller has
// connected to it.
class UnsentHttpReply final : public HttpReply {
public:
    explicit UnsentHttpReply(QObject* parent) : HttpReply(parent)
    {
        QMetaObject::invokeMethod(this, [this] { finish(); }, Qt::QueuedConnection);
    }
    bool isFinished() const override { return m_finished; }
    void abort() override { finish(); }
    void allowRedirect() override {}
    QByteArray read(qint64) override { return {}; }
    QByteArray readAll() override { return {}; }
    std::optional<int> status() const override { return std::nullopt; }
    std::optional<QByteArray> header(const QByteArray&) const override { return std::nullopt; }
    QList<std::pair<QByteArray, QByteArray>> headers() const override { return {}; }
    qint64 contentLength() const override { return -1; }
    Failure failure() const override { return Failure::connection; }
    int failureCode() const override { return -1; }
    QString failureText() const override { return QStringLiteral("The network engine module cannot be opened."); }

private:
    void finish()
    {
        if (m_finished)
            return;
        m_finished = true;
        Q_EMIT finished();
    }

    bool m_finished = false;
};

class ModuleHttpSession final : public HttpSession {
public:
    using HttpSession::HttpSession;

    HttpReply* send(const HttpRequest& request) override
    {
        if (!m_opened) {
            m_opened = true;
            if (const auto* engine = EngineModules::get<NetworkEngine>())
                m_session = engine->makeSession(options());
        }
        if (m_session)
            return m_session->send(request);
        return new UnsentHttpReply(&m_unsent);
    }

private:
    // Holds the stand-in replies the callers have not deleted.
    QObject m_unsent;
    bool m_opened = false;
    std::unique_ptr<HttpSession> m_session;
};

} // namespace

std::unique_ptr<HttpSession> makeHttpSession(const HttpSessionOptions& options)
{
    return std::make_unique<ModuleHttpSession>(options);
}

} // namespace vl::platform
