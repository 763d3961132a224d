#include "capabilities/screengrabs/tab/screengrabs_questions.h"

namespace vl::screengrabs {

void ScreengrabsAgentQuestion::setFolder(const std::optional<QString>& folder)
{
    if (m_folder == folder)
        return;
    m_folder = folder;
    Q_EMIT folderChanged();
}

void ScreengrabsAgentQuestion::ask(const QString& folder, bool sharesLink)
{
    setSharesLink(sharesLink);
    setFolder(folder);
}

const QString& ScreengrabsAgentQuestion::title()
{
    static const QString text = QStringLiteral("Preparing it for your agent needs a ") + QStringLiteral("574 MB") +
                                QStringLiteral(" speech model. Download it?");
    return text;
}

void ScreengrabsShareQuestion::setRecord(const std::optional<ShareRecord>& record)
{
    if (m_record == record)
        return;
    m_record = record;
    Q_EMIT recordChanged();
}

void ScreengrabsShareQuestion::setPresented(bool presented)
{
    if (!presented)
        setRecord(std::nullopt);
}

QString ScreengrabsShareQuestion::title(const ShareRecord& record)
{
    return QStringLiteral("Stop sharing “") + record.title + QStringLiteral("”?");
}

} // namespace vl::screengrabs
