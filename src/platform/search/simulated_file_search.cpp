#include "platform/search/simulated_file_search.h"

namespace vl::platform {

SimulatedFileSearch::SimulatedFileSearch(QString homePath, QObject* parent)
    : FileSearching(parent)
    , m_table(std::move(homePath))
{
}

FileNameTable::EntryId SimulatedFileSearch::entryAt(const QString& relativePath, bool create, bool isFolder)
{
    const QStringList parts = relativePath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    FileNameTable::EntryId current = FileNameTable::root;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QByteArray name = parts[i].toUtf8();
        const std::string_view key(name.constData(), std::size_t(name.size()));
        FileNameTable::EntryId next = m_table.child(current, key);
        if (next == FileNameTable::none) {
            if (!create)
                return FileNameTable::none;
            const bool last = i + 1 == parts.size();
            next = m_table.add(current, key, last ? isFolder : true);
        }
        current = next;
    }
    return current;
}

void SimulatedFileSearch::addEntry(const QString& relativePath, bool isFolder)
{
    entryAt(relativePath, true, isFolder);
    changed();
}

void SimulatedFileSearch::removeEntry(const QString& relativePath)
{
    const auto entry = entryAt(relativePath, false, false);
    if (entry == FileNameTable::none || entry == FileNameTable::root)
        return;
    m_table.remove(entry);
    changed();
}

void SimulatedFileSearch::start()
{
    if (m_ready)
        return;
    m_ready = true;
    Q_EMIT ready();
    changed();
}

void SimulatedFileSearch::search(const QString& text)
{
    m_searches.append(text);
    m_current = text;
    if (m_immediately && m_ready)
        answer();
}

void SimulatedFileSearch::cancel()
{
    m_current.reset();
}

bool SimulatedFileSearch::answer()
{
    if (!m_current || !m_ready)
        return false;
    const QString text = *m_current;
    Q_EMIT resultsReady(text, m_table.search(text, resultLimit));
    return true;
}

std::vector<FileSearchResult> SimulatedFileSearch::resultsFor(const QString& text) const
{
    return m_table.search(text, resultLimit);
}

void SimulatedFileSearch::changed()
{
    if (m_immediately)
        answer();
}

} // namespace vl::platform
