#pragma once

// The Sharing groups of the ScreenGrabs settings page: "Sharing" (the server, the account's
// storage, signing in) and "Shared links" (every link with its state and buttons, and the stop
// question). The ScreenGrabs settings page places it. Whenever the model changes (each server
// answer, each step of an upload) the groups follow it row by row: a row that still shows the same
// thing keeps its widgets, only its changing texts are set anew, so that a click or typing that
// spans an answer is not lost with a widget made again. The Server row shows also without a
// server, since that is where one is set.
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace vl::settings {
class SettingsGroup;
} // namespace vl::settings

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

    // Brings the rows up to the model: rows that are gone go, new ones come, changed ones are made
    // anew, the others keep their widgets.
    void rebuild();
    // The link whose stop the question asks about.
    const std::optional<QString>& stopping() const { return m_stopping; }
    // Answers the stop question (tests and the question's buttons).
    void answerStop(bool stop);
    // The key of ScreenGrabs' tab in Quick Search ("Ctrl+2"), which the empty list names; none or
    // an empty one names no key.
    void setScreengrabsTabKey(std::function<QString()> key);

private:
    // A row as the model has it now. `key` names the row from one rebuild to the next; `look` is
    // what its widgets are made from (a different look makes them anew); `refresh` sets the texts
    // and states that change in place.
    struct Row {
        QString key;
        QString look;
        std::function<QWidget*()> make;
        std::function<void(QWidget*)> refresh;
    };
    struct Shown {
        QString key;
        QString look;
    };

    // Makes `group` show `rows` in their order, keeping the widgets of the rows it shows already
    // with the same key and look.
    static void place(settings::SettingsGroup& group, std::vector<Shown>& shown, const std::vector<Row>& rows);
    std::vector<Row> sharingRows();
    std::vector<Row> linkRows();

    ShareSettings& m_settings;
    ShareLinkFlow& m_flow;
    std::function<QString()> m_serverText;
    std::function<void(const QString&)> m_setServer;
    std::function<QString()> m_screengrabsTabKey;
    QVBoxLayout* m_layout;
    settings::SettingsGroup* m_sharing;
    settings::SettingsGroup* m_shared;
    std::vector<QWidget*> m_notes;
    QLabel* m_online = nullptr;
    std::vector<Shown> m_sharingShown;
    std::vector<Shown> m_sharedShown;
    std::optional<QString> m_stopping;
};

} // namespace vl::share
