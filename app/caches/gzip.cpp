/*
 * Compresses and inflates gzip data with zlib, either in one call or a piece at a time. On the way
 * in, gzipCompress, GzipDeflater and gzipFileInto share one internal deflate loop and differ only
 * in where its output blocks go: a byte array or a PartFile. On the way out, gzipDecompress and
 * gunzipOrRaw check the two-byte mark and then run a GzipInflater over the whole input. Both
 * directions need a closing step after the last input: for deflating it writes the end of the
 * stream, for inflating it tells a complete stream from a truncated one. A failure in either
 * incremental class is remembered, so later calls fail without reaching zlib.
 */
#include "app/caches/gzip.h"

#include "app/caches/atomic_file.h"

#include <QFile>

#include <zlib.h>

#include <array>
#include <limits>

namespace korvid {

namespace {

constexpr int kWindowBits = 15;
constexpr int kGzipWrapper = 16;  // added to the window bits: gzip framing instead of zlib's
constexpr int kMemLevel = 8;
constexpr qsizetype kOutBlock = 64 * 1024;
constexpr qsizetype kFileBlock = qsizetype{1} << 20;

// zlib counts in uInt; large inputs are fed in slices that fit.
constexpr qsizetype kMaxSlice = std::numeric_limits<uInt>::max() / 2;

Bytef* bytesOf(QByteArrayView view)
{
    // zlib's next_in is non-const for historical reasons; it never writes through it.
    return reinterpret_cast<Bytef*>(const_cast<char*>(view.data()));
}

}  // namespace

bool isGzip(QByteArrayView bytes)
{
    // The casts matter where char is signed: there the byte 0x8B reads as -117 and would never
    // equal 0x8B.
    return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1F &&
           static_cast<unsigned char>(bytes[1]) == 0x8B;
}

namespace {

// A deflate stream with gzip framing that hands each block of output to `out` (false there stops it).
class Deflater {
public:
    explicit Deflater(int level)
        : _ready(deflateInit2(&_z, level, Z_DEFLATED, kWindowBits + kGzipWrapper, kMemLevel, Z_DEFAULT_STRATEGY) ==
                 Z_OK)
    {
    }
    ~Deflater()
    {
        if (_ready)
            deflateEnd(&_z);
    }
    // zlib's internal state points back to its z_stream, so the stream must stay at the address
    // where it was initialised.
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    bool ready() const { return _ready; }
    uLong bound(qsizetype inputSize) { return deflateBound(&_z, static_cast<uLong>(qMin(inputSize, kMaxSlice))); }

    // Deflates the bytes; `last` ends the stream after them.
    template <typename Out>
    bool feed(QByteArrayView bytes, bool last, Out&& out)
    {
        qsizetype offset = 0;
        // The body runs once even for empty input, which lets an empty final feed still write the
        // end of the stream.
        do {
            const qsizetype slice = qMin(bytes.size() - offset, kMaxSlice);
            _z.next_in = bytesOf(bytes.sliced(offset, slice));
            _z.avail_in = static_cast<uInt>(slice);
            offset += slice;
            // offset has already moved past this slice, so only the last one can finish the
            // stream. With a 32-bit uInt, 3,000,000,000 final bytes go as 2,147,483,647 with
            // Z_NO_FLUSH, then 852,516,353 with Z_FINISH.
            const int flush = last && offset >= bytes.size() ? Z_FINISH : Z_NO_FLUSH;
            int rc = Z_OK;
            do {
                _z.next_out = reinterpret_cast<Bytef*>(_block.data());
                _z.avail_out = static_cast<uInt>(_block.size());
                rc = deflate(&_z, flush);
                // Z_BUF_ERROR is let through: it only means no progress was possible, as when the
                // call before filled the block exactly and left nothing pending. The block passed
                // on is then empty.
                if (rc == Z_STREAM_ERROR)
                    return false;
                if (!out(QByteArrayView(_block.data(), static_cast<qsizetype>(_block.size() - _z.avail_out))))
                    return false;
            } while (_z.avail_out == 0);
            if (flush == Z_FINISH && rc != Z_STREAM_END)
                return false;
        } while (offset < bytes.size());
        return true;
    }

private:
    // Must stay declared before _ready, whose initialiser sets this stream up; in the other order
    // the zeroing here would wipe the initialised state.
    z_stream _z{};
    bool _ready;
    std::array<char, kOutBlock> _block{};
};

}  // namespace

std::optional<QByteArray> gzipCompress(QByteArrayView bytes, int level)
{
    Deflater deflater(level);
    if (!deflater.ready())
        return std::nullopt;
    QByteArray out;
    // Only a size hint: bound() looks at no more than one slice, and the array grows if the output
    // is larger.
    out.reserve(static_cast<qsizetype>(deflater.bound(bytes.size())) + 64);
    const bool done = deflater.feed(bytes, true, [&out](QByteArrayView block) {
        out.append(block);
        return true;
    });
    if (!done)
        return std::nullopt;
    return out;
}

struct GzipDeflater::State {
    explicit State(int level) : deflater(level), ok(deflater.ready()) {}
    // Deflates the bytes (`last`: and ends the member) onto `out`; false from the first failure on.
    bool take(QByteArrayView bytes, bool last)
    {
        // Once ok is false the && skips the deflater, so a stream with a gap in it is never
        // continued.
        ok = ok && deflater.feed(bytes, last, [this](QByteArrayView block) {
            out.append(block);
            return true;
        });
        return ok;
    }
    // Declared before ok, which is initialised from deflater.ready().
    Deflater deflater;
    QByteArray out;
    bool ok;
};

GzipDeflater::GzipDeflater(int level) : _state(std::make_unique<State>(level)) {}

GzipDeflater::~GzipDeflater() = default;

bool GzipDeflater::feed(QByteArrayView bytes)
{
    return _state->take(bytes, false);
}

std::optional<QByteArray> GzipDeflater::finish()
{
    if (!_state->take({}, true))
        return std::nullopt;
    return std::move(_state->out);
}

std::optional<QString> gzipFileInto(const QString& path, PartFile& out, int level)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    Deflater deflater(level);
    if (!deflater.ready())
        return QStringLiteral("gzip failed");
    auto write = [&out](QByteArrayView block) {
        return out.write(block);
    };
    QByteArray block(kFileBlock, Qt::Uninitialized);
    for (;;) {
        const qint64 read = file.read(block.data(), block.size());
        if (read < 0)
            return file.errorString();
        // The empty read at the end of the file is what finishes the stream. A 2.5 MiB file
        // normally takes reads of 1, 1 and 0.5 MiB, then one of 0 bytes that writes the trailer;
        // an empty file goes straight to that last step and still gives a valid gzip.
        if (!deflater.feed(QByteArrayView(block.constData(), read), read == 0, write))
            return out.error().isEmpty() ? QStringLiteral("gzip failed") : out.error();
        if (read == 0)
            return std::nullopt;
    }
}

std::optional<QByteArray> gzipDecompress(QByteArrayView bytes, qsizetype maxOutput, QString* error)
{
    auto fail = [error](const QString& why) -> std::optional<QByteArray> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (!isGzip(bytes))
        return fail(QStringLiteral("not gzip data"));
    GzipInflater inflater(maxOutput);
    QByteArray out;
    // A guess of four times the input, held to the cap: 1,000 bytes with a cap of 2,500 reserve
    // 2,500.
    out.reserve(qMin(maxOutput, bytes.size() * 4));
    // finish() is needed too, since feed() accepts input that stops in the middle of a member.
    // Either one leaves its reason in error().
    if (!inflater.feed(bytes, out) || !inflater.finish())
        return fail(inflater.error());
    return out;
}

QByteArray gunzipOrRaw(QByteArray bytes, qsizetype maxOutput)
{
    if (!isGzip(bytes))
        return bytes;
    // Any failure falls back to the input, including output beyond maxOutput, so a caller can get
    // bytes that still carry the mark.
    if (auto inflated = gzipDecompress(bytes, maxOutput))
        return std::move(*inflated);
    return bytes;
}

struct GzipInflater::State {
    z_stream z{};
    bool initialised = false;
    bool failed = false;
    bool memberOpen = false;     // bytes of a member not yet ended have been fed
    bool anyMemberDone = false;  // at least one member reached its end
    qsizetype maxOutput = 0;
    qint64 totalIn = 0;
    qint64 totalOut = 0;
    QString error;

    // Returns false so that callers can record the reason and leave in one statement.
    bool fail(const QString& why)
    {
        failed = true;
        error = why;
        return false;
    }
};

GzipInflater::GzipInflater(qsizetype maxOutput) : _state(std::make_unique<State>())
{
    _state->maxOutput = maxOutput;
    if (inflateInit2(&_state->z, kWindowBits + kGzipWrapper) == Z_OK) {
        _state->initialised = true;
    } else {
        _state->fail(QStringLiteral("zlib could not start inflating"));
    }
}

GzipInflater::~GzipInflater()
{
    if (_state->initialised)
        inflateEnd(&_state->z);
}

bool GzipInflater::feed(QByteArrayView chunk, QByteArray& out)
{
    State& s = *_state;
    if (s.failed)
        return false;
    // Counts the whole chunk before inflating, so after a failure the total includes bytes zlib
    // never consumed.
    s.totalIn += chunk.size();
    std::array<char, kOutBlock> block{};
    qsizetype offset = 0;
    while (offset < chunk.size()) {
        const qsizetype slice = qMin(chunk.size() - offset, kMaxSlice);
        s.z.next_in = bytesOf(chunk.sliced(offset, slice));
        s.z.avail_in = static_cast<uInt>(slice);
        offset += slice;
        // Loop while input remains or the last call filled the block (zlib may hold more output).
        bool blockFilled = false;
        while (s.z.avail_in > 0 || blockFilled) {
            s.memberOpen = true;
            s.z.next_out = reinterpret_cast<Bytef*>(block.data());
            s.z.avail_out = static_cast<uInt>(block.size());
            const int rc = inflate(&s.z, Z_NO_FLUSH);
            const qsizetype produced = static_cast<qsizetype>(block.size() - s.z.avail_out);
            blockFilled = s.z.avail_out == 0;
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
                return s.fail(s.z.msg ? QString::fromUtf8(s.z.msg) : QStringLiteral("corrupt gzip data"));
            }
            // Checked before appending, so the output never passes the cap, though earlier blocks
            // stay in `out`. With a cap of 100,000, a first full block of 65,536 is kept and a
            // second fails at 131,072; reaching exactly 100,000 is allowed.
            if (s.totalOut + produced > s.maxOutput) {
                return s.fail(QStringLiteral("inflated data exceeds %1 bytes").arg(s.maxOutput));
            }
            out.append(block.data(), produced);
            s.totalOut += produced;
            if (rc == Z_STREAM_END) {
                // Another member may follow (concatenated gzip files are one stream to gunzip).
                s.memberOpen = false;
                s.anyMemberDone = true;
                blockFilled = false;
                // Readies zlib for a new header while keeping the unread input; totalOut is not
                // reset, so the cap covers all members together.
                inflateReset(&s.z);
            } else if (rc == Z_BUF_ERROR) {
                break;  // no progress possible: zlib wants more input
            }
        }
    }
    return true;
}

bool GzipInflater::finish()
{
    State& s = *_state;
    if (s.failed)
        return false;
    // The second test catches empty input, where no member was ever opened.
    if (s.memberOpen || !s.anyMemberDone)
        return s.fail(QStringLiteral("truncated gzip data"));
    return true;
}

bool GzipInflater::failed() const
{
    return _state->failed;
}
QString GzipInflater::error() const
{
    return _state->error;
}
qint64 GzipInflater::totalIn() const
{
    return _state->totalIn;
}
qint64 GzipInflater::totalOut() const
{
    return _state->totalOut;
}

}  // namespace korvid
