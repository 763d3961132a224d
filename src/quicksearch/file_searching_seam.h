#pragma once

// The file search the Search tab's model uses: file and folder names in the home folder that
// contain the text, ignoring case and diacritics, in file-name order. One search is current at a
// time; a new search or a cancel replaces it. Results may come more than once for one search (the
// folder tree changed), always tagged with the text they answer, on the main thread.
#include "quicksearch/items/quick_search_result.h"

#include <QString>

#include <functional>
#include <vector>

namespace vl::quicksearch {

class QuickSearchFileSearching {
public:
    using ResultsHandler = std::function<void(const QString& text, const std::vector<QuickSearchResult>& results)>;

    virtual ~QuickSearchFileSearching() = default;
    // Where results go; set once by the model.
    virtual void setResultsHandler(ResultsHandler handler) = 0;
    virtual void search(const QString& text) = 0;
    virtual void cancel() = 0;
};

} // namespace vl::quicksearch
