#pragma once

// Finding files and folders by name in the home folder: "the name contains the text, ignoring
// case and diacritics". One search is current at a time; starting another (or cancelling)
// replaces it, and the results of a replaced search are never delivered, even when they were
// already on their way. While a search is current its results are delivered again whenever the
// folder tree changes, so a file made after the search started still appears.
//
// Results are in file-name order, at most `resultLimit`, and never outside the home folder.
// Backends: SimulatedFileSearch (tests, no desktop), InotifyHomeIndex (vl_platform_linux).
//
// Main thread only; signals are emitted on the main thread.
#include "platform/search/file_name_table.h"

#include <QObject>
#include <QString>

#include <vector>

namespace vl::platform {

class FileSearching : public QObject {
    Q_OBJECT
public:
    static constexpr std::size_t resultLimit = 30;

    using QObject::QObject;
    ~FileSearching() override;

    // Begins reading the folder tree; searches issued before it is read are answered once it is.
    virtual void start() = 0;
    // Makes `text` the current search. A text that folds to nothing is answered with no results.
    virtual void search(const QString& text) = 0;
    // Ends the current search; nothing more is delivered for it.
    virtual void cancel() = 0;
    // Whether the initial reading has finished.
    virtual bool isReady() const = 0;

Q_SIGNALS:
    // The results of the current search, which is `text`.
    void resultsReady(const QString& text, const std::vector<vl::platform::FileSearchResult>& results);
    // The initial reading finished.
    void ready();
};

} // namespace vl::platform
