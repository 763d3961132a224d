#pragma once

// Rewrites the size fields of a RIFF/WAVE file whose writing was cut short (a data size of 0, or
// more than the file holds) from the real file size, so that the audio on disk can be measured,
// played and transcribed again. Never throws; every input/output failure reads as "not repaired".
#include <QByteArray>
#include <QList>
#include <QString>

namespace vl::speech::WAVHeaderRepair {

struct Patch {
    qint64 offset = 0;
    quint32 value = 0; // written little-endian
    friend bool operator==(const Patch&, const Patch&) = default;
};

constexpr qint64 headerLimit = 65536;

// True when at least one size field was rewritten and the file was synchronised to disk.
bool repair(const QString& file);
// The writes that make the header describe a file of `fileSize` bytes; reads only `header`.
QList<Patch> patches(const QByteArray& header, qint64 fileSize);

} // namespace vl::speech::WAVHeaderRepair
