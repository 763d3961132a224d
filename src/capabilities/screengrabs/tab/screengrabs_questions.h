#pragma once

// The two questions the ScreenGrabs tab asks over its results: whether to download the speech
// model first (before an agent document is prepared or a link shared), and whether to stop a
// share. Made once with the tab content and shared with every results view, which presents them:
// a question is open exactly while its value is set. Main thread only.
#include "capabilities/screengrabs/tab/screengrab_item_rows.h"

#include <QObject>
#include <QString>

#include <optional>

namespace vl::screengrabs {

class ScreengrabsAgentQuestion final : public QObject {
    Q_OBJECT
public:
    struct Answer {
        enum class Kind { share, prepare };
        Kind kind = Kind::prepare;
        bool downloadsModel = false; // share
        static Answer share(bool downloadsModel) { return {Kind::share, downloadsModel}; }
        static Answer prepare() { return {Kind::prepare, false}; }
        friend bool operator==(const Answer&, const Answer&) = default;
    };

    using QObject::QObject;

    const std::optional<QString>& folder() const { return m_folder; }
    bool sharesLink() const { return m_sharesLink; }
    // Notifies only when the value differs.
    void setFolder(const std::optional<QString>& folder);
    void setSharesLink(bool sharesLink) { m_sharesLink = sharesLink; }
    // Opens the question about a folder; `sharesLink` is set first.
    void ask(const QString& folder, bool sharesLink);

    // "Preparing it for your agent needs a 574 MB speech model. Download it?"
    static const QString& title();

Q_SIGNALS:
    void folderChanged();

private:
    std::optional<QString> m_folder;
    bool m_sharesLink = false;
};

class ScreengrabsShareQuestion final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const std::optional<ShareRecord>& record() const { return m_record; }
    // Notifies only when the value differs.
    void setRecord(const std::optional<ShareRecord>& record);
    bool isPresented() const { return m_record.has_value(); }
    // False clears the record; true changes nothing.
    void setPresented(bool presented);

    // "Stop sharing “Screen Recording …”?"
    static QString title(const ShareRecord& record);
    static QString message() { return QStringLiteral("The link stops working for everyone."); }

Q_SIGNALS:
    void recordChanged();

private:
    std::optional<ShareRecord> m_record;
};

} // namespace vl::screengrabs
