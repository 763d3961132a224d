#pragma once

// The Sharing groups of the ScreenGrabs settings page: "Sharing" (the server, the account's
// storage, signing in) and "Shared links" (every link with its state and buttons, and the stop
// question). The ScreenGrabs settings page places it; the groups rebuild from the model whenever
// it changes. The Server row shows also without a server, since that is where one is set.
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QVBoxLayout;

namespace vl::share {

class ShareLinkFlow;
class ShareSettings;

// A byte count in decimal units from kilobytes up ("1.5 MB"), never in bytes.
QString shareByteText(qint64 bytes);

class ShareSettingsContent final : public QWidget {
    Q_OBJECT
public:
    // `setServer` applies the Server row's text at once; `serverText` reads the row's current one.
    ShareSettingsContent(ShareSettings& settings, ShareLinkFlow& flow, std::function<QString()> serverText,
                         std::function<void(const QString&)> setServer, QWidget* parent = nullptr);

    // Rebuilds the rows from the model.
    void rebuild();
    // The link whose stop the question asks about.
    const std::optional<QString>& stopping() const { return m_stopping; }
    // Answers the stop question (tests and the question's buttons).
    void answerStop(bool stop);

private:
    ShareSettings& m_settings;
    ShareLinkFlow& m_flow;
    std::function<QString()> m_serverText;
    std::function<void(const QString&)> m_setServer;
    QVBoxLayout* m_layout;
    std::optional<QString> m_stopping;
};

} // namespace vl::share
