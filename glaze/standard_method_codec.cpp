/*
 * Turns values, method calls and replies into bytes and back. Encoding appends to the one buffer
 * of a Writer, which calls itself for nested lists and maps; decoding moves a Reader over the
 * input, which checks the bytes left before it takes them. The public decoders pass a small
 * reading function to decodeAll, where a thrown Malformed or leftover bytes become an empty result
 * and an error text. Writer and Reader mirror each other, so a change of tags or field order in
 * one needs the same change in the other.
 */
#include "glaze/standard_method_codec.h"

#include <QStringDecoder>
#include <QtEndian>

#include <cstring>
#include <stdexcept>

namespace glaze {

namespace {

// These numbers are the wire format, so renumbering them breaks the exchange with the other side.
// The char base lets append write a tag as one byte.
enum Tag : char {
    TagNull = 0,
    TagTrue = 1,
    TagFalse = 2,
    TagInt = 3,
    TagDouble = 4,
    TagString = 5,
    TagBytes = 6,
    TagList = 7,
    TagMap = 8,
};

enum EnvelopeMark : char { EnvelopeSuccess = 0, EnvelopeError = 1 };

// Thrown from any depth of the Reader and caught in decodeAll, so the nested reads need no error
// returns.
struct Malformed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Writer {
public:
    QByteArray out;

    // Writes seven bits per byte, lowest first, with the high bit set while more follow: 300
    // becomes 0xAC 0x02. The loop tests at its end so that 0 still writes one byte.
    void size(std::uint64_t n)
    {
        do {
            char byte = static_cast<char>(n & 0x7f);
            n >>= 7;
            if (n != 0)
                byte = static_cast<char>(byte | 0x80);
            out.append(byte);
        } while (n != 0);
    }

    void fixed64(std::uint64_t bits)
    {
        char raw[8];
        qToLittleEndian(bits, raw);
        out.append(raw, 8);
    }

    void text(const QString& s)
    {
        const QByteArray utf8 = s.toUtf8();
        // The size counts UTF-8 bytes, not the characters of the QString: a single "é" is written
        // with size 2.
        size(static_cast<std::uint64_t>(utf8.size()));
        out.append(utf8);
    }

    void value(const Value& v)
    {
        switch (v.type()) {
            case Value::Type::Null:
                out.append(TagNull);
                break;
            case Value::Type::Bool:
                out.append(v.toBool() ? TagTrue : TagFalse);
                break;
            case Value::Type::Int:
                out.append(TagInt);
                // The cast keeps the two's complement bits, so -1 is written as eight 0xFF bytes
                // and the Reader's cast back restores the sign.
                fixed64(static_cast<std::uint64_t>(v.toInt()));
                break;
            case Value::Type::Double: {
                out.append(TagDouble);
                const double d = v.toDouble();
                std::uint64_t bits = 0;
                // Copies the bit pattern. A cast would convert the number instead and turn 1.5
                // into 1.
                std::memcpy(&bits, &d, sizeof bits);
                fixed64(bits);
                break;
            }
            case Value::Type::String:
                out.append(TagString);
                text(v.string());
                break;
            case Value::Type::Bytes: {
                out.append(TagBytes);
                const QByteArray b = v.toBytes();
                size(static_cast<std::uint64_t>(b.size()));
                out.append(b);
                break;
            }
            case Value::Type::List:
                out.append(TagList);
                size(v.list().size());
                for (const Value& item : v.list())
                    value(item);
                break;
            case Value::Type::Map:
                out.append(TagMap);
                size(v.map().size());
                for (const auto& [key, item] : v.map()) {
                    text(key);
                    value(item);
                }
                break;
        }
    }
};

// A cursor over bytes it does not own: the array given to the constructor must outlive the Reader.
// Each read moves the cursor on, so the order of the calls is the order of the fields.
class Reader {
public:
    explicit Reader(const QByteArray& bytes) : _data(bytes.constData()), _left(bytes.size()) {}

    [[nodiscard]] bool atEnd() const { return _left == 0; }

    char byte()
    {
        need(1);
        const char b = *_data;
        advance(1);
        return b;
    }

    std::uint64_t size()
    {
        std::uint64_t n = 0;
        // Undoes Writer::size: 0xAC 0x02 gives 44 + (2 << 7) = 300. The shift runs from 0 to 63,
        // so a tenth byte that still announces another one ends in the throw below the loop.
        for (int shift = 0; shift < 64; shift += 7) {
            const auto b = static_cast<unsigned char>(byte());
            n |= static_cast<std::uint64_t>(b & 0x7f) << shift;
            if ((b & 0x80) == 0) {
                // Every element takes at least one byte, so no honest count exceeds what is left.
                if (n > static_cast<std::uint64_t>(_left))
                    throw Malformed("size larger than the message");
                return n;
            }
        }
        throw Malformed("size field too long");
    }

    std::uint64_t fixed64()
    {
        need(8);
        const auto bits = qFromLittleEndian<std::uint64_t>(_data);
        advance(8);
        return bits;
    }

    QByteArray raw(std::uint64_t n)
    {
        need(static_cast<qsizetype>(n));
        QByteArray b(_data, static_cast<qsizetype>(n));
        advance(static_cast<qsizetype>(n));
        return b;
    }

    QString text()
    {
        const QByteArray utf8 = raw(size());
        // Stateless makes a character cut off at the end of the text count as an error; otherwise
        // the decoder would hold it back for a next call that never comes.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString s = decoder.decode(utf8);
        if (decoder.hasError())
            throw Malformed("text is not valid UTF-8");
        return s;
    }

    Value value(int depth = 0)
    {
        // The outermost value has depth 0 and each list or map adds one, so a value at depth 256
        // is still read and one at 257 is refused before its tag is looked at.
        if (depth > StandardMethodCodec::kMaxDepth)
            throw Malformed("nesting too deep");
        switch (byte()) {
            case TagNull:
                return {};
            case TagTrue:
                return true;
            case TagFalse:
                return false;
            case TagInt:
                return static_cast<std::int64_t>(fixed64());
            case TagDouble: {
                const std::uint64_t bits = fixed64();
                double d = 0;
                std::memcpy(&d, &bits, sizeof d);
                return d;
            }
            case TagString:
                return text();
            case TagBytes:
                return raw(size());
            case TagList: {
                const std::uint64_t count = size();
                ValueList list;
                // size() has already refused a count above the bytes left, so a short message
                // cannot ask for room for billions of entries.
                list.reserve(count);
                for (std::uint64_t i = 0; i < count; ++i)
                    list.push_back(value(depth + 1));
                return list;
            }
            case TagMap: {
                const std::uint64_t count = size();
                ValueMap map;
                map.reserve(count);
                for (std::uint64_t i = 0; i < count; ++i) {
                    // The key is read in a statement of its own because it comes before its value
                    // in the bytes. A repeated key is refused rather than letting one entry
                    // silently replace the other.
                    const QString key = text();
                    if (map.contains(key))
                        throw Malformed("duplicate map key");
                    map.insert(key, value(depth + 1));
                }
                return map;
            }
            default:
                throw Malformed("unknown type tag");
        }
    }

private:
    void need(qsizetype n) const
    {
        // Runs before the pointer moves, so _left never drops below zero. The negative test
        // catches an unsigned count that did not fit the signed type.
        if (n < 0 || n > _left)
            throw Malformed("message ends too early");
    }
    void advance(qsizetype n)
    {
        _data += n;
        _left -= n;
    }

    const char* _data;
    qsizetype _left;
};

// Runs a decode over the whole of bytes: a throw or bytes left over make it malformed.
template <typename F>
auto decodeAll(const QByteArray& bytes, QString* error, F&& read)
    -> std::optional<decltype(read(std::declval<Reader&>()))>
{
    try {
        Reader reader(bytes);
        auto result = read(reader);
        // Checked only after a complete read: a valid value followed by one extra byte is refused
        // as a whole.
        if (!reader.atEnd())
            throw Malformed("trailing bytes after the message");
        return result;
    } catch (const Malformed& e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return std::nullopt;
    }
}

}  // namespace

QByteArray StandardMethodCodec::encodeValue(const Value& value)
{
    Writer w;
    w.value(value);
    return w.out;
}

std::optional<Value> StandardMethodCodec::decodeValue(const QByteArray& bytes, QString* error)
{
    return decodeAll(bytes, error, [](Reader& r) { return r.value(); });
}

QByteArray StandardMethodCodec::encodeMethodCall(const MethodCall& call)
{
    Writer w;
    // The two values simply follow each other with no count between them; the Reader knows where
    // the name ends from its size.
    w.value(call.method);
    w.value(call.arguments);
    return w.out;
}

std::optional<MethodCall> StandardMethodCodec::decodeMethodCall(const QByteArray& bytes, QString* error)
{
    return decodeAll(bytes, error, [](Reader& r) {
        // Read and checked before the arguments, so a wrong name type is reported without decoding
        // what follows.
        Value method = r.value();
        if (!method.isString())
            throw Malformed("method name is not text");
        return MethodCall{method.string(), r.value()};
    });
}

QByteArray StandardMethodCodec::encodeSuccessEnvelope(const Value& result)
{
    Writer w;
    // The mark is a bare byte in front of the first value, not a tagged value, which is why it
    // bypasses Writer::value.
    w.out.append(EnvelopeSuccess);
    w.value(result);
    return w.out;
}

QByteArray StandardMethodCodec::encodeErrorEnvelope(const QString& code, const QString& message, const Value& details)
{
    Writer w;
    w.out.append(EnvelopeError);
    w.value(code);
    w.value(message);
    w.value(details);
    return w.out;
}

MethodReply StandardMethodCodec::decodeEnvelope(const QByteArray& bytes)
{
    // Must come before the decode, where an empty message would fail at its first byte and turn
    // into a DECODE_ERROR reply.
    if (bytes.isEmpty())
        return {};
    QString error;
    std::optional<MethodReply> reply = decodeAll(bytes, &error, [](Reader& r) {
        MethodReply out;
        switch (r.byte()) {
            case EnvelopeSuccess:
                out.kind = MethodReply::Kind::Success;
                out.result = r.value();
                return out;
            case EnvelopeError: {
                out.kind = MethodReply::Kind::Error;
                // Code, message and details are read in separate statements because each read
                // consumes bytes; their order must match encodeErrorEnvelope.
                const Value code = r.value();
                const Value message = r.value();
                if (!code.isString() || !message.isString())
                    throw Malformed("error code or message is not text");
                out.errorCode = code.string();
                out.errorMessage = message.string();
                out.errorDetails = r.value();
                return out;
            }
            default:
                throw Malformed("unknown reply envelope");
        }
    });
    if (reply)
        return std::move(*reply);
    // A failed decode becomes an ordinary error reply that carries the Reader's text, so callers
    // handle it like an error sent by the other side.
    MethodReply failed;
    failed.kind = MethodReply::Kind::Error;
    failed.errorCode = QStringLiteral("DECODE_ERROR");
    failed.errorMessage = error;
    return failed;
}

}  // namespace glaze
