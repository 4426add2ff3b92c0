#include "app/catalogue/chunk_text.h"

#include "app/caches/gzip.h"
#include "app/caches/unified_chunk_cache.h"
#include "app/foundation/records/json.h"
#include "app/foundation/records/xtream_fields.h"

#include <QList>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace korvid::streaming {

namespace {

// Chunk texts are made on a pool of their own: queued on the shared pool, a part's dozen texts of several
// milliseconds each would hold up the short jobs the merges and the chunk writes wait for. All but two of the
// machine's threads, so the list's reading and the GUI thread's merges keep one each. Ended with the process, after
// the texts under way.
struct TextPool {
    TextPool() { pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 2)); }
    QThreadPool pool;
};
Q_GLOBAL_STATIC(TextPool, textPool)

// A text filled through a cursor: the room is checked once a field, not once a character. Its memory is taken
// ahead (growing it by doubling copies the text of thousands of records again each time), and the room is made in
// small steps within it as the text grows: the first write to fresh memory costs as much as the text's own
// writing, so memory taken ahead and never written costs nothing. A writer with a drain instead hands its text
// over a step at a time and writes on in the same memory, so the text is never held whole.
class TextWriter {
public:
    TextWriter() = default;
    explicit TextWriter(std::function<void(std::string_view)> drain) : _drain(std::move(drain)) {}
    TextWriter(const TextWriter&) = delete;
    TextWriter& operator=(const TextWriter&) = delete;

    // Room for `count` more characters at the cursor; done() moves the cursor past what was written.
    char* room(std::size_t count)
    {
        if (count > static_cast<std::size_t>(_end - _at))
            grow(count);
        return _at;
    }
    void done(char* at) { _at = at; }
    void put(std::string_view text)
    {
        char* at = room(text.size());
        std::memcpy(at, text.data(), text.size());
        _at = at + text.size();
    }
    void put(char c)
    {
        *room(1) = c;
        ++_at;
    }
    // Characters written in all, those handed to the drain included.
    std::size_t size() const { return _drained + held(); }
    // Memory for `total` characters in all, taken at once; a writer with a drain needs only a step's.
    void expect(std::size_t total)
    {
        if (!_drain && total > _text.capacity())
            keep([this, total] { _text.reserve(total); });
    }
    std::string take() &&
    {
        _text.resize(held());
        return std::move(_text);
    }
    // Hands the drain what it has not had yet.
    void flush()
    {
        _drain(std::string_view(_text.data(), held()));
        _drained += held();
        _at = _text.data();
    }

private:
    // Room made at a time: small enough to be written while still in the processor's cache after the string
    // clears it.
    static constexpr std::size_t kStep = 64 * 1024;

    std::size_t held() const { return static_cast<std::size_t>(_at - _text.data()); }
    void grow(std::size_t count)
    {
        if (_drain) {
            flush();
            if (count > _text.size())
                keep([this, count] { _text.resize(std::max(count, kStep)); });
            return;
        }
        const std::size_t wanted = held() + std::max(count, kStep);
        if (wanted > _text.capacity())
            expect(std::max(_text.capacity() * 2, wanted));
        keep([this, wanted] { _text.resize(wanted); });
    }
    // Changes the string and puts the cursor back at the same place in it.
    template <typename Change>
    void keep(Change change)
    {
        const std::size_t used = held();
        change();
        _at = _text.data() + used;
        _end = _text.data() + _text.size();
    }

    std::function<void(std::string_view)> _drain;
    std::size_t _drained = 0;
    std::string _text;
    char* _at = _text.data();
    char* _end = _at;
};

// Room a text needs at most as appendText writes it: a unit becomes up to six characters ("\u001f"), a
// surrogate pair four; then the quotes.
std::size_t escapedRoom(std::size_t units)
{
    return units * 6 + 2;
}

// The escape of a quote, a backslash or a control character, as the JSON library writes it.
char* writeEscape(char* at, unsigned char c)
{
    *at++ = '\\';
    switch (c) {
        case '"':
        case '\\':
            *at++ = static_cast<char>(c);
            break;
        case '\b':
            *at++ = 'b';
            break;
        case '\f':
            *at++ = 'f';
            break;
        case '\n':
            *at++ = 'n';
            break;
        case '\r':
            *at++ = 'r';
            break;
        case '\t':
            *at++ = 't';
            break;
        default: {
            static constexpr std::string_view kHex = "0123456789abcdef";
            std::memcpy(at, "u00", 3);
            at += 3;
            *at++ = kHex[c >> 4];
            *at++ = kHex[c & 0xf];
        }
    }
    return at;
}

bool plain(char16_t unit)
{
    return unit >= 0x20 && unit < 0x80 && unit != u'"' && unit != u'\\';
}

// A UTF-8 text as the JSON library writes it (UTF-8 kept, quotes, backslashes and control characters escaped).
char* writeEscaped(char* at, std::string_view text)
{
    *at++ = '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80 || plain(byte))
            *at++ = c;
        else
            at = writeEscape(at, byte);
    }
    *at++ = '"';
    return at;
}

// A text as writeEscaped writes its UTF-8, written from its UTF-16 units at once: a converted copy per field is an
// allocation per field, which cost more than the writing. A lone surrogate, which no valid text holds, takes the
// text conversion's own rule.
char* writeEscaped(char* at, QStringView text)
{
    char* const start = at;
    *at++ = '"';
    const char16_t* unit = text.utf16();
    const char16_t* const end = unit + text.size();
    while (unit < end) {
        const char16_t c = *unit++;
        if (plain(c)) {
            *at++ = static_cast<char>(c);
        } else if (c < 0x80) {
            at = writeEscape(at, static_cast<unsigned char>(c));
        } else if (c < 0x800) {
            *at++ = static_cast<char>(0xc0 | (c >> 6));
            *at++ = static_cast<char>(0x80 | (c & 0x3f));
        } else if (!QChar::isSurrogate(c)) {
            *at++ = static_cast<char>(0xe0 | (c >> 12));
            *at++ = static_cast<char>(0x80 | ((c >> 6) & 0x3f));
            *at++ = static_cast<char>(0x80 | (c & 0x3f));
        } else if (QChar::isHighSurrogate(c) && unit < end && QChar::isLowSurrogate(*unit)) {
            const char32_t point = QChar::surrogateToUcs4(c, *unit++);
            *at++ = static_cast<char>(0xf0 | (point >> 18));
            *at++ = static_cast<char>(0x80 | ((point >> 12) & 0x3f));
            *at++ = static_cast<char>(0x80 | ((point >> 6) & 0x3f));
            *at++ = static_cast<char>(0x80 | (point & 0x3f));
        } else {
            return writeEscaped(start, std::string_view(utf8(text.toString())));
        }
    }
    *at++ = '"';
    return at;
}

void appendText(TextWriter& out, QStringView text)
{
    out.done(writeEscaped(out.room(escapedRoom(static_cast<std::size_t>(text.size()))), text));
}

// Each stored field's key as a record's text holds it, `"key":`, with a comma before all but the first.
template <const auto& kTable>
const std::vector<std::string>& storedKeys()
{
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> out;
        for (const auto& row : kTable) {
            if (row.role != FieldRole::stored)
                continue;
            std::string key(escapedRoom(row.key.size()) + 2, '\0');
            char* at = key.data();
            if (!out.empty())
                *at++ = ',';
            at = writeEscaped(at, row.key);
            *at++ = ':';
            key.resize(static_cast<std::size_t>(at - key.data()));
            out.push_back(std::move(key));
        }
        return out;
    }();
    return keys;
}

// A record's stored form (the fields of its table in table order) written straight into the text: building the
// JSON library's tree of every record first costs several times the writing.
template <const auto& kTable>
void appendStoredForm(TextWriter& out, const RecordOf<kTable>& record)
{
    const std::vector<std::string>& keys = storedKeys<kTable>();
    out.put('{');
    std::size_t key = 0;
    for (const auto& row : kTable) {
        if (row.role != FieldRole::stored)
            continue;
        out.put(keys[key++]);
        switch (row.kind) {
            case FieldKind::text:
            case FieldKind::id:
                appendText(out, fieldOf<QString>(record, row));
                break;
            case FieldKind::integer: {
                constexpr std::size_t kDigits = 24;
                char* at = out.room(kDigits);
                out.done(std::to_chars(at, at + kDigits, fieldOf<qint64>(record, row)).ptr);
                break;
            }
            case FieldKind::real:
                out.put(Json(fieldOf<double>(record, row)).dump());
                break;
            case FieldKind::textList: {
                out.put('[');
                bool firstText = true;
                for (const QString& text : fieldOf<QStringList>(record, row)) {
                    if (!firstText)
                        out.put(',');
                    firstText = false;
                    appendText(out, text);
                }
                out.put(']');
                break;
            }
        }
    }
    out.put('}');
}

// The inside of the lists' map: "id":[record,...], one list after the other.
template <const auto& kTable>
void appendListEntries(TextWriter& out, const CategoryLists<RecordOf<kTable>>& lists)
{
    auto left = static_cast<std::size_t>(countItems(lists));
    bool sized = false;
    bool firstList = true;
    for (const auto& [id, items] : lists) {
        if (!firstList)
            out.put(',');
        firstList = false;
        appendText(out, id);
        out.put(":[");
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (i > 0)
                out.put(',');
            const std::size_t before = out.size();
            appendStoredForm<kTable>(out, items[i]);
            --left;
            // The room of the whole text is taken once, guessed from the first record with some to spare.
            if (!sized) {
                sized = true;
                out.expect(out.size() + (out.size() - before + 16) * left * 5 / 4);
            }
        }
        out.put(']');
    }
}

Json tableJson(const CategoryTable& table)
{
    Json out = Json::object();
    for (const auto& [id, category] : table)
        out[utf8(id)] = category.toJson();
    return out;
}

// A part's key, after the part before it.
void appendPartKey(TextWriter& out, std::string_view quotedKey)
{
    if (out.size() > 1)
        out.put(',');
    out.put(quotedKey);
    out.put(':');
}

template <const auto& kTable>
void appendLists(TextWriter& out, std::string_view quotedKey, const CategoryLists<RecordOf<kTable>>& lists)
{
    appendPartKey(out, quotedKey);
    out.put('{');
    appendListEntries<kTable>(out, lists);
    out.put('}');
}

void appendTable(TextWriter& out, std::string_view quotedKey, const CategoryTable& table)
{
    appendPartKey(out, quotedKey);
    out.put(tableJson(table).dump());
}

void writeChunk(TextWriter& out, const CatalogueRecord& chunk)
{
    out.put('{');
    if (chunk.cats)
        appendTable(out, "\"cats\"", *chunk.cats);
    if (chunk.chans)
        appendLists<kChannelFields>(out, "\"chans\"", *chunk.chans);
    if (const std::optional<VodRecord>& vod = chunk.vod) {
        if (vod->cats)
            appendTable(out, "\"vodCats\"", *vod->cats);
        if (vod->streams)
            appendLists<kStreamFields>(out, "\"vodStreams\"", *vod->streams);
        if (vod->seriesCats)
            appendTable(out, "\"seriesCats\"", *vod->seriesCats);
        if (vod->seriesStreams)
            appendLists<kSeriesInfoFields>(out, "\"seriesStreams\"", *vod->seriesStreams);
    }
    out.put('}');
}

// The gzip member, at the chunk cache's own level, of the text `write` writes: compressed a step at a time as it is
// written, while the step is still in the processor's cache, instead of held whole in megabytes of fresh memory.
template <typename Write>
QByteArray compressedText(Write write)
{
    GzipDeflater deflater(kChunkGzipLevel);
    TextWriter out([&deflater](std::string_view text) {
        deflater.feed(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    });
    write(out);
    out.flush();
    std::optional<QByteArray> gzip = deflater.finish();
    if (!gzip)
        throw std::runtime_error("a chunk's text could not be compressed");
    return std::move(*gzip);
}

// Whole categories of a chunk's channels with the gzip member of their part of the chunk's text.
struct TextPiece {
    CategoryLists<XChannel> lists;
    QByteArray member;
};

// The chunk of the pieces in order: their lists back in one map, their members in turn, which read as the one text
// of the chunk.
std::shared_ptr<TextedRecord> joinPieces(const QList<QFuture<std::shared_ptr<TextPiece>>>& written)
{
    auto texted = std::make_shared<TextedRecord>();
    CategoryLists<XChannel>& lists = texted->record.chans.emplace();
    for (const QFuture<std::shared_ptr<TextPiece>>& future : written) {
        const std::shared_ptr<TextPiece> piece = future.result();
        for (auto& [id, items] : piece->lists)
            lists.insertOrAssign(id, std::move(items));
        texted->gzipMembers.append(std::move(piece->member));
    }
    return texted;
}

// Whole categories of about kItemsPerTextPiece channels each, written and compressed at once on the text pool, each
// piece's text a gzip member of its own: joining the texts first would write the whole text into fresh memory once
// more on one thread, and compressing it would take one thread too.
QFuture<std::shared_ptr<TextedRecord>> textInPieces(CategoryLists<XChannel> channels)
{
    std::vector<CategoryLists<XChannel>> pieces(1);
    qsizetype held = 0;
    for (auto& [id, items] : channels) {
        if (held >= kItemsPerTextPiece) {
            pieces.emplace_back();
            held = 0;
        }
        held += static_cast<qsizetype>(items.size());
        pieces.back().insertOrAssign(id, std::move(items));
    }
    QList<QFuture<std::shared_ptr<TextPiece>>> written;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const bool first = i == 0;
        const bool last = i + 1 == pieces.size();
        written.append(QtConcurrent::run(&textPool()->pool, [piece = std::move(pieces[i]), first, last]() mutable {
            QByteArray member = compressedText([&piece, first, last](TextWriter& out) {
                out.put(first ? std::string_view("{\"chans\":{") : std::string_view(","));
                appendListEntries<kChannelFields>(out, piece);
                if (last)
                    out.put(std::string_view("}}"));
            });
            return std::make_shared<TextPiece>(TextPiece{std::move(piece), std::move(member)});
        }));
    }
    return QtFuture::whenAll(written.begin(), written.end()).then(&textPool()->pool, &joinPieces);
}

}  // namespace

std::string chunkJson(const CatalogueRecord& chunk)
{
    TextWriter out;
    writeChunk(out, chunk);
    return std::move(out).take();
}

QFuture<std::shared_ptr<TextedRecord>> textChunk(CatalogueRecord record)
{
    const bool channelsAlone = record.chans && !record.error && !record.cats && !record.vod;
    if (channelsAlone && countItems(*record.chans) > kItemsPerTextPiece)
        return textInPieces(std::move(*record.chans));
    return QtConcurrent::run(&textPool()->pool, [record = std::move(record)]() mutable {
        QByteArray gzip = compressedText([&record](TextWriter& out) { writeChunk(out, record); });
        return std::make_shared<TextedRecord>(TextedRecord{std::move(record), {std::move(gzip)}});
    });
}

}  // namespace korvid::streaming
