/*
 * Delivers a file's text in blocks, inflating gzip data on the way. open detects the format and
 * calls rewind, which prepares the state that next and read work on; for gzip, read is served from
 * the pieces next produces. The first failure is recorded by fail and ends the pass until rewind
 * clears it.
 */
#include "app/caches/text_file_reader.h"

#include "app/caches/gzip.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace korvid {

namespace {

constexpr qint64 kPlainBlock = 256 * 1024;
// Small compressed blocks keep one block's inflated text small (and a bomb's first bite bounded).
constexpr qint64 kGzipBlock = 16 * 1024;

}  // namespace

TextFileReader::TextFileReader(qint64 maxInflatedBytes) : _maxInflatedBytes(maxInflatedBytes) {}

TextFileReader::~TextFileReader() = default;

bool TextFileReader::open(const QString& path)
{
    _file.setFileName(path);
    if (!_file.open(QIODevice::ReadOnly)) {
        fail(Failure::unreadable, _file.errorString());
        return false;
    }
    // peek leaves the bytes in place, so detection consumes nothing.
    _gzip = isGzip(_file.peek(2));
    return rewind();
}

// A gzip pass gets a new inflater, since the old one carries the state and output count of the
// earlier pass.
bool TextFileReader::rewind()
{
    if (!_file.seek(0)) {
        fail(Failure::unreadable, _file.errorString());
        return false;
    }
    _first = true;
    _unread = {};
    _fileBytesRead = 0;
    _failure = Failure::none;
    _error.clear();
    // The cap is checked here rather than by the inflater, to tell a bomb from a broken stream.
    if (_gzip)
        _inflater = std::make_unique<GzipInflater>(std::numeric_limits<qsizetype>::max());
    return true;
}

QByteArrayView TextFileReader::next()
{
    while (_failure == Failure::none) {
        _block.resize(_gzip || _first ? kGzipBlock : kPlainBlock);
        _first = false;
        const qint64 got = _file.read(_block.data(), _block.size());
        if (got < 0)
            return fail(Failure::unreadable, _file.errorString());
        if (got == 0)
            return {};
        _fileBytesRead += got;
        // Shrinks the block to what was read, so leftover bytes are not handed out as text.
        _block.resize(got);
        if (!_gzip)
            return _block;
        _inflated.resize(0);
        const bool intact = _inflater->feed(_block, _inflated);
        // Tested before the block's text is returned, and against the total of the whole pass, not
        // of one block.
        if (_inflater->totalOut() > _maxInflatedBytes) {
            return fail(Failure::tooLarge,
                        QStringLiteral("the inflated text passes the size limit of %1 bytes").arg(_maxInflatedBytes));
        }
        // There is no return here: text inflated before the break still goes out below, and the
        // next call ends on the recorded failure.
        if (!intact)
            fail(Failure::brokenGzip, _inflater->error());
        // A block may inflate to nothing, for instance when it holds only header bytes. Returning
        // it would look like the end, so the loop reads on.
        if (!_inflated.isEmpty())
            return _inflated;
    }
    return {};
}

qint64 TextFileReader::read(char* into, qint64 size)
{
    if (!_gzip && _failure == Failure::none) {
        const qint64 got = _file.read(into, size);
        if (got < 0) {
            fail(Failure::unreadable, _file.errorString());
            return 0;
        }
        _fileBytesRead += got;
        return got;
    }
    if (_unread.isEmpty())
        _unread = next();
    // With 100 bytes unread and room for 64, this call gives 64 and the next one 36.
    const qint64 n = std::min<qint64>(size, _unread.size());
    if (n == 0)
        return 0;  // at the end, or after a failure, _unread is null: memcpy must not see it even for no bytes
    std::memcpy(into, _unread.data(), static_cast<std::size_t>(n));
    _unread = _unread.sliced(n);
    return n;
}

bool TextFileReader::complete() const
{
    // Plain text has no end mark to check, so it counts as complete.
    return !_gzip || (_failure == Failure::none && _inflater->finish());
}

// Returns an empty view so that next can record a failure and end in one statement.
QByteArrayView TextFileReader::fail(Failure failure, const QString& error)
{
    _failure = failure;
    _error = error;
    return {};
}

}  // namespace korvid
