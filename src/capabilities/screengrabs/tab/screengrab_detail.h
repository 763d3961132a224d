#pragma once

// The detail of one ScreenGrabs item beside the grid: the facts read from its files, its facts
// list, its button row and the entries of every item menu, with the hint shown while nothing is
// selected. Plain values; only ScreengrabFileFacts reads the disk, and only off the main thread.
#include "capabilities/screengrabs/history/screengrab.h"
#include "capabilities/screengrabs/tab/screengrab_item_rows.h"

#include <QFuture>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vl::screengrabs {

struct ScreengrabFileFacts {
    // "1920 × 1080"; absent for recordings and unreadable images.
    std::optional<QString> dimensions;
    // The files' total size; absent when no size could be read.
    std::optional<QString> size;
    // Absent when the item has no saved file to look for (recordings).
    std::optional<bool> savedFileExists;

    friend bool operator==(const ScreengrabFileFacts&, const ScreengrabFileFacts&) = default;

    // Reads the item's files on a worker thread.
    static QFuture<ScreengrabFileFacts> load(Screengrab item);
    // The same reads on the calling thread.
    static ScreengrabFileFacts loadNow(const Screengrab& item);
    static ScreengrabFileFacts read(const std::optional<QString>& imageFile, const std::optional<QString>& savedFile);
    // The sum of the sizes that can be read, in SI units; absent when none could.
    static std::optional<QString> totalSizeText(const QStringList& files);
};

struct ScreengrabDetail {
    struct Fact {
        QString title;
        QString value;
        friend bool operator==(const Fact&, const Fact&) = default;
    };

    struct MenuItem {
        ScreengrabAction action;
        QString title;
        QStringList keys; // stored glyphs ("⌘", "C")
        bool isEnabled = true;
        bool startsGroup = false;
        friend bool operator==(const MenuItem&, const MenuItem&) = default;
    };

    struct ActionButton {
        ScreengrabAction action;
        QString title;
        QString systemImage;
        std::vector<QStringList> shortcuts; // alternatives, each a chord of stored glyphs
        bool isDestructive = false;
        bool isEnabled = true;
        std::optional<QString> help;
        std::vector<MenuItem> menu;
        friend bool operator==(const ActionButton&, const ActionButton&) = default;
    };

    Screengrab item;
    std::vector<ActionButton> buttons;
    std::optional<AgentDocumentRow> agent;
    std::optional<ShareRow> share;
    std::optional<qint64> documentRevision;

    friend bool operator==(const ScreengrabDetail&, const ScreengrabDetail&) = default;

    // Facts absent: still loading (Dimensions and Size keep their place, empty).
    std::vector<Fact> facts(const std::optional<ScreengrabFileFacts>& fileFacts) const;
    std::vector<ActionButton> visibleButtons(const std::optional<ScreengrabFileFacts>& fileFacts) const;
    std::optional<QString> missingNote() const;
    static QString hint(const std::vector<Screengrab>& items);
};

// The recording's files (each movie, then its mixdown when `withMixdowns`) whose names from the
// index are plain names directly in its folder; a name that would reach elsewhere is skipped.
QStringList safeRecordingFiles(const IndexedRecording& recording, bool withMixdowns);

} // namespace vl::screengrabs
