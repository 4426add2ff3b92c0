#pragma once

#include "glaze/method_channel.h"
#include "glaze/value.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace glaze {

// The binary form of everything that crosses a method channel. Bytes never trusted: every decode checks
// lengths, nesting depth, tags, UTF-8 and trailing bytes and reports a malformed message as an error text.
//
// A value is one tag byte followed by its payload:
//   0 null | 1 true | 2 false | 3 int64 (8 bytes, little-endian) | 4 double (8 bytes IEEE-754, little-endian)
//   5 text (size, UTF-8 bytes) | 6 bytes (size, bytes) | 7 list (count, values)
//   8 map (count, then per entry: key size, UTF-8 key bytes, value) in insertion order
// Sizes and counts are unsigned LEB128.
// A call is the method name (a text value) followed by the arguments value.
// A reply envelope is 0 + result value (success), or 1 + code text + message text + details value (error);
// an empty envelope means "not implemented" (also what a messenger answers when nobody serves the channel).
class StandardMethodCodec {
public:
    // Deeper nesting than this is refused, so hostile input cannot exhaust the stack.
    static constexpr int kMaxDepth = 256;

    [[nodiscard]] static QByteArray encodeValue(const Value& value);
    [[nodiscard]] static std::optional<Value> decodeValue(const QByteArray& bytes, QString* error = nullptr);

    [[nodiscard]] static QByteArray encodeMethodCall(const MethodCall& call);
    [[nodiscard]] static std::optional<MethodCall> decodeMethodCall(const QByteArray& bytes, QString* error = nullptr);

    [[nodiscard]] static QByteArray encodeSuccessEnvelope(const Value& result);
    [[nodiscard]] static QByteArray encodeErrorEnvelope(const QString& code, const QString& message,
                                                        const Value& details);
    // A malformed envelope decodes to an error reply with code "DECODE_ERROR".
    [[nodiscard]] static MethodReply decodeEnvelope(const QByteArray& bytes);
};

}  // namespace glaze
