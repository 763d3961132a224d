#pragma once

// The file search of tests and of runs without a desktop: the test lists the entries of a
// pretend home folder and decides when the pending answer arrives, so that a reply that comes
// after the text changed can be staged. Matching and order are those of the real index.
#include "platform/search/file_searching.h"

#include <optional>

namespace vl::platform {

class SimulatedFileSearch final : public FileSearching {
    Q_OBJECT
public:
    explicit SimulatedFileSearch(QString homePath = QStringLiteral("/home/user"), QObject* parent = nullptr);

    // Adds an entry by its path relative to the home folder ("Documents/report.txt"); missing
    // parent folders are made as folders.
    void addEntry(const QString& relativePath, bool isFolder = false);
    void removeEntry(const QString& relativePath);
    // When true (the default is false), every search and change is answered on the spot.
    void setAnswersImmediately(bool immediately) { m_immediately = immediately; }

    void start() override;
    void search(const QString& text) override;
    void cancel() override;
    bool isReady() const override { return m_ready; }

    // The texts of every search() call, in order.
    const QStringList& searches() const { return m_searches; }
    // The text of the current search, if any.
    std::optional<QString> currentSearch() const { return m_current; }
    // Delivers the answer to the current search now; false when there is none.
    bool answer();
    // The answer a search for the text would get now (nothing is delivered).
    std::vector<FileSearchResult> resultsFor(const QString& text) const;

private:
    FileNameTable::EntryId entryAt(const QString& relativePath, bool create, bool isFolder);
    void changed();

    FileNameTable m_table;
    QStringList m_searches;
    std::optional<QString> m_current;
    bool m_ready = false;
    bool m_immediately = false;
};

} // namespace vl::platform
