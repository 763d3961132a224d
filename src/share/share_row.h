#pragma once

// A recording's share state as the tab, the review and the Share Link flow show it: being shared
// (with its progress), shared, failed, being stopped, or no share yet (offered, or too long to
// offer). Computed from the engine's records and stages on demand, never stored.
#include "share/share_failure.h"
#include "share/share_record.h"

#include <QDateTime>

#include <optional>

namespace vl::share {

struct ShareRow {
    enum class Kind { sharing, shared, failed, stopping, share, tooLong };

    Kind kind = Kind::share;
    // sharing, shared, failed, stopping.
    std::optional<ShareRecord> shareRecord;
    // sharing: 0...1.
    double progress = 0;
    // failed.
    std::optional<ShareFailure> failure;

    friend bool operator==(const ShareRow&, const ShareRow&) = default;

    const std::optional<ShareRecord>& record() const { return shareRecord; }
    // The record's deletion date while it is being shared or shared; none otherwise.
    std::optional<QDateTime> deletesAt() const;
    // Share Link (or Retry) makes a new share: no share yet, or the server no longer has it or
    // refused it as too large.
    bool startsNewShare() const;
};

} // namespace vl::share
