#pragma once

// The recent translations beside the selected one's detail: its translation and source text, the
// languages and the time it was saved, with Copy, Paste, Read Aloud and Delete.
//
// Main thread only.
#include "capabilities/translation/translate_tab_content.h"

#include <QWidget>

namespace vl::translation {

class RecentTranslationsView final : public QWidget {
    Q_OBJECT
public:
    using Click = std::function<void(const core::QuickSearchClick&, const TranslationRecord&)>;
    static constexpr int listWidth = 330;

    RecentTranslationsView(TranslateTabContent& content, const QString& query, int selection,
                           const app::QuickSearchContentActions& actions, Click click, QWidget* parent = nullptr);
};

// The detail pane of one saved translation.
class RecentTranslationDetail final : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> copy;
        std::function<void()> paste;
        std::function<void()> readAloud;
        std::function<void()> remove;
    };
    RecentTranslationDetail(const TranslateTabContent::RecordDetail& detail, Actions actions, QWidget* parent = nullptr);
};

} // namespace vl::translation
