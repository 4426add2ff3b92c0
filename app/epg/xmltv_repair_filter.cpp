#include "app/epg/xmltv_repair_filter.h"

#include "app/epg/html_entities.h"

#include <QtEndian>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

namespace korvid {

namespace {

// Windows-1252 for 0x80..0x9F; the five bytes it leaves undefined keep their Latin-1 meaning.
constexpr std::array<char32_t, 32> kCp1252High{0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                               0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                               0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                               0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

void appendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

void appendCp1252(std::string& out, unsigned char byte)
{
    appendUtf8(out, byte >= 0x80 && byte < 0xA0 ? kCp1252High[byte - 0x80] : char32_t{byte});
}

bool isXmlChar(char32_t cp)
{
    return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) || (cp >= 0xE000 && cp <= 0xFFFD) ||
           (cp >= 0x10000 && cp <= 0x10FFFF);
}

// Word-at-a-time scans: the filter passes long runs of plain bytes on, and looking at eight at once is what keeps
// it near the speed of the reader behind it.
constexpr std::uint64_t kOnes = 0x0101010101010101u;
constexpr std::uint64_t kHighBits = 0x8080808080808080u;

std::uint64_t loadWord(const char* p)
{
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// The high bit of every byte of `word` below `limit` (at most 0x80); bits above the lowest one may be wrong, as
// a borrow runs on into the bytes after it, so only the lowest one tells a place.
std::uint64_t bytesBelow(std::uint64_t word, unsigned char limit)
{
    return (word - kOnes * limit) & ~word & kHighBits;
}

bool hasByteBelow(std::uint64_t word, unsigned char limit)
{
    return bytesBelow(word, limit) != 0;
}

std::uint64_t bytesEqual(std::uint64_t word, char c)
{
    return bytesBelow(word ^ (kOnes * static_cast<unsigned char>(c)), 1);
}

// Length of the run at `p` (at most `n` bytes) holding none of `a`, `b`, `c`.
size_t runWithout(const char* p, size_t n, char a, char b, char c)
{
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const std::uint64_t word = qFromLittleEndian(loadWord(p + i));
        if (const std::uint64_t found = bytesEqual(word, a) | bytesEqual(word, b) | bytesEqual(word, c))
            return i + static_cast<size_t>(std::countr_zero(found) / 8);
    }
    while (i < n && p[i] != a && p[i] != b && p[i] != c)
        ++i;
    return i;
}

std::string lowerAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Stage one: any byte stream to valid UTF-8 without the control characters XML forbids. Its answer is a view of
// the normalized bytes, valid until the next call: the input itself where nothing in it needed a change (almost
// every block of a guide), else `out`, so clean text is never copied here.
class EncodingNormalizer {
public:
    std::string_view feed(std::string_view input, std::string& out, qint64& repairs)
    {
        if (_sniffing) {
            _head.append(input);
            if (!headDecided())
                return {};
            _sniffing = false;
            _held.swap(_head);
            _head.clear();
            return convert(_held, out, repairs, false);
        }
        if (!_carry.empty()) {
            _held.assign(_carry);
            _held.append(input);
            _carry.clear();
            return convert(_held, out, repairs, false);
        }
        return convert(input, out, repairs, false);
    }

    std::string_view finish(std::string& out, qint64& repairs)
    {
        if (_sniffing)
            headDecided();
        std::string& rest = _sniffing ? _head : _carry;
        _held.swap(rest);
        rest.clear();
        _sniffing = false;
        return convert(_held, out, repairs, true);
    }

    const std::string& declaredEncoding() const { return _declared; }

private:
    // Looks at the start of the document once: a UTF-8 mark is dropped, and the XML declaration (which the
    // markup stage drops too) may name a single-byte encoding.
    bool headDecided()
    {
        static constexpr std::string_view kBom = "\xEF\xBB\xBF";
        if (_head.size() < kBom.size() && std::string_view(kBom).starts_with(_head))
            return false;
        if (std::string_view(_head).starts_with(kBom))
            _head.erase(0, kBom.size());
        const size_t first = _head.find_first_not_of(" \t\r\n");
        if (first == std::string::npos)
            return _head.size() > 1024;
        const std::string_view rest = std::string_view(_head).substr(first);
        if (rest.size() < 5 && std::string_view("<?xml").starts_with(rest))
            return false;
        if (!rest.starts_with("<?xml"))
            return true;
        const size_t end = rest.find("?>");
        if (end == std::string::npos && _head.size() < 1024)
            return false;
        const std::string declaration = lowerAscii(rest.substr(0, end));
        const size_t key = declaration.find("encoding");
        if (key != std::string::npos) {
            const size_t open = declaration.find_first_of("\"'", key);
            if (open != std::string::npos) {
                const size_t close = declaration.find(declaration[open], open + 1);
                if (close != std::string::npos)
                    _declared = declaration.substr(open + 1, close - open - 1);
            }
        }
        static constexpr std::array<std::string_view, 8> kSingleByte{
            "iso-8859-1", "iso8859-1", "iso_8859-1", "latin1", "latin-1", "l1", "windows-1252", "cp1252"};
        _singleByte = std::find(kSingleByte.begin(), kSingleByte.end(), _declared) != kSingleByte.end();
        return true;
    }

    // Bytes that pass unchanged are only skipped over; they are copied to `out` once a change comes after them.
    std::string_view convert(std::string_view input, std::string& out, qint64& repairs, bool final)
    {
        const auto* p = reinterpret_cast<const unsigned char*>(input.data());
        const size_t n = input.size();
        size_t i = 0;
        size_t unchangedFrom = 0;  // the start of the bytes passed unchanged and not yet copied
        bool changed = false;
        const auto beginChange = [&] {
            if (!changed)
                out.clear();
            changed = true;
            out.append(input.data() + unchangedFrom, i - unchangedFrom);
        };
        while (i < n) {
            const unsigned char c = p[i];
            if (c < 0x80) {
                if (c >= 0x20 || c == '\t' || c == '\n' || c == '\r') {
                    size_t j = i + 1;
                    while (j < n) {
                        if (j + 8 <= n) {
                            const std::uint64_t word = loadWord(input.data() + j);
                            if ((word & kHighBits) == 0 && !hasByteBelow(word, 0x20)) {
                                j += 8;
                                continue;
                            }
                        }
                        if (!((p[j] >= 0x20 && p[j] < 0x80) || p[j] == '\t' || p[j] == '\n' || p[j] == '\r'))
                            break;
                        ++j;
                    }
                    i = j;
                } else {
                    beginChange();
                    ++repairs;
                    ++i;
                    unchangedFrom = i;
                }
                continue;
            }
            if (_singleByte) {
                beginChange();
                appendCp1252(out, c);
                ++i;
                unchangedFrom = i;
                continue;
            }
            const size_t used = validSequence(p + i, n - i, final);
            if (used == 0) {
                _carry.assign(input.substr(i));
                break;
            }
            if (used == kInvalid) {
                beginChange();
                appendCp1252(out, c);
                ++repairs;
                ++i;
                unchangedFrom = i;
                continue;
            }
            if (used == kNotXmlChar) {
                beginChange();
                out.append("\xEF\xBF\xBD");
                ++repairs;
                i += 3;
                unchangedFrom = i;
                continue;
            }
            i += used;
        }
        if (!changed)
            return input.substr(0, i);
        out.append(input.data() + unchangedFrom, i - unchangedFrom);
        return out;
    }

    static constexpr size_t kInvalid = static_cast<size_t>(-1);
    static constexpr size_t kNotXmlChar = static_cast<size_t>(-2);

    // The length of the valid multi-byte sequence at p; kInvalid when p does not start one (the byte is then read
    // as Windows-1252), kNotXmlChar for the three bytes of U+FFFE or U+FFFF, 0 when the sequence may continue past
    // the end of the input.
    static size_t validSequence(const unsigned char* p, size_t avail, bool final)
    {
        const unsigned char c = p[0];
        size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0)
                low = 0xA0;
            if (c == 0xED)
                high = 0x9F;  // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0)
                low = 0x90;
            if (c == 0xF4)
                high = 0x8F;
        }
        bool valid = length != 0;
        size_t k = 1;
        for (; valid && k < length && k < avail; ++k) {
            const unsigned char lo = k == 1 ? low : 0x80;
            const unsigned char hi = k == 1 ? high : 0xBF;
            valid = p[k] >= lo && p[k] <= hi;
        }
        if (valid && k < length) {
            if (!final)
                return 0;
            valid = false;
        }
        if (!valid)
            return kInvalid;
        // U+FFFE and U+FFFF are not XML characters.
        if (length == 3 && c == 0xEF && p[1] == 0xBF && p[2] >= 0xBE)
            return kNotXmlChar;
        return length;
    }

    bool _sniffing = true;
    bool _singleByte = false;
    std::string _head;
    std::string _carry;
    std::string _held;  // the bytes being converted when they are not the caller's: a decided head, a carry joined
    std::string _declared;
};

// Stage two: markup that a strict reader accepts (see the class comment in the header).
class MarkupRepair {
public:
    void feed(std::string_view input, std::string& out, qint64& repairs)
    {
        _out = &out;
        _repairs = &repairs;
        const char* p = input.data();
        const size_t n = input.size();
        // Bytes that pass as they are, not yet copied: consecutive text runs and plain tags go out as one copy.
        size_t passFrom = 0;
        size_t passTo = 0;
        const auto pass = [&](size_t from, size_t to) {
            if (from != passTo) {
                out.append(p + passFrom, passTo - passFrom);
                passFrom = from;
            }
            passTo = to;
        };
        size_t i = 0;
        while (i < n) {
            if (_state == State::Text) {
                // Plain text runs and plain tags are the bulk of a guide: they pass without the byte-wise path.
                const size_t j = i + runWithout(p + i, n - i, '<', '&', '>');
                if (j > i && inRoot())
                    pass(i, j);
                i = j;
                if (i == n)
                    break;
                if (p[i] == '<') {
                    if (const size_t tag = plainTag(p + i, n - i)) {
                        pass(i, i + tag);
                        i += tag;
                        continue;
                    }
                }
            }
            out.append(p + passFrom, passTo - passFrom);
            passFrom = passTo = 0;
            if (_state == State::Text) {
                // the byte-wise path below
            } else if (_state == State::InTag) {
                // Attribute names and the blanks between them pass as they are.
                size_t j = i;
                bool blanksOnly = true;
                for (; j < n; ++j) {
                    const char c = p[j];
                    if (c == '>' || c == '/' || c == '"' || c == '\'' || c == '=' || c == '<')
                        break;
                    blanksOnly = blanksOnly && isSpace(c);
                }
                out.append(p + i, j - i);
                if (!blanksOnly)
                    _slash = false;
                i = j;
                if (i == n)
                    break;
            } else if (_state == State::StartName || _state == State::EndName) {
                // Element names, up to the longest name kept; what follows is the byte-wise path's.
                const size_t room = kMaxNameLength > _name.size() ? kMaxNameLength - _name.size() : 0;
                size_t j = i;
                while (j < n && j - i < room && isNameChar(p[j]))
                    ++j;
                _name.append(p + i, j - i);
                i = j;
                if (i == n)
                    break;
            } else if (_state == State::AttrValue) {
                // So are quoted attribute values (times, channel ids).
                const size_t j = i + runWithout(p + i, n - i, _quote, '&', '<');
                out.append(p + i, j - i);
                i = j;
                if (i == n)
                    break;
            }
            if (step(p[i]))
                ++i;
        }
        out.append(p + passFrom, passTo - passFrom);
    }

    void finish(std::string& out, qint64& repairs)
    {
        _out = &out;
        _repairs = &repairs;
        if (_state == State::Entity)
            failEntity();
    }

private:
    enum class State {
        Text,
        LessThan,
        StartName,
        InTag,
        AttrEquals,
        AttrValue,
        UnquotedValue,
        EndName,
        EndRest,
        Bang,
        Comment,
        CData,
        Instruction,
        Doctype,
        Declaration,
        Entity,
        AfterDocument
    };

    static constexpr size_t kMaxNameLength = 200;
    static constexpr size_t kMaxEntityLength = 32;
    static constexpr size_t kMaxDepth = 256;

    static bool isNameStart(char c)
    {
        const auto u = static_cast<unsigned char>(c);
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || u >= 0x80;
    }
    static bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }
    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    bool inRoot() const { return !_stack.empty(); }

    // The length of the tag at `p` (a '<') when it needs no repair and comes whole within `n` bytes, else 0 (the
    // byte-wise path then reads it): an end tag that closes the innermost open element below the document
    // element, or a start tag inside the document element whose attribute values are quoted and hold no '&' or
    // '<' and that closes nothing. Its bytes then pass as they are, and the open elements follow it.
    size_t plainTag(const char* p, size_t n)
    {
        if (_stack.empty() || n < 2)
            return 0;
        if (p[1] == '/') {
            const std::string& open = _stack.back();
            const size_t end = 2 + open.size();
            if (_stack.size() < 2 || end >= n || p[end] != '>' || std::memcmp(p + 2, open.data(), open.size()) != 0)
                return 0;
            _stack.pop_back();
            return end + 1;
        }
        if (!isNameStart(p[1]))
            return 0;
        size_t i = 2;
        while (i < n && isNameChar(p[i]))
            ++i;
        const std::string_view name(p + 1, i - 1);
        if (i == n || name.size() > kMaxNameLength || _stack.size() >= kMaxDepth ||
            (_stack.size() > 1 && (name == "programme" || name == "channel")))
            return 0;
        for (;;) {
            const size_t blanks = i;
            while (i < n && isSpace(p[i]))
                ++i;
            if (i == n)
                return 0;
            if (p[i] == '>') {
                _stack.emplace_back(name);
                return i + 1;
            }
            if (p[i] == '/')
                return i + 1 < n && p[i + 1] == '>' ? i + 2 : 0;
            if (i == blanks || !isNameStart(p[i]))
                return 0;  // an attribute needs a blank before it
            while (i < n && isNameChar(p[i]))
                ++i;
            if (i + 1 >= n || p[i] != '=' || (p[i + 1] != '"' && p[i + 1] != '\''))
                return 0;
            const char quote = p[i + 1];
            i += 2;
            i += runWithout(p + i, n - i, quote, '&', '<');
            if (i == n || p[i] != quote)
                return 0;
            ++i;
        }
    }
    void emit(char c) { _out->push_back(c); }
    void emit(std::string_view s) { _out->append(s); }
    void repaired() { ++*_repairs; }

    // Handles one byte; false when the byte must be looked at again in the new state.
    bool step(char c)
    {
        switch (_state) {
            case State::Text:
                if (c == '<') {
                    _state = State::LessThan;
                } else if (c == '&') {
                    beginEntity(State::Text);
                } else if (inRoot()) {
                    emit("&gt;");  // '>' alone is legal, but "]]>" in text is not
                }
                return true;
            case State::LessThan:
                return afterLessThan(c);
            case State::StartName:
                if (isNameChar(c) && _name.size() < kMaxNameLength) {
                    _name.push_back(c);
                    return true;
                }
                if (isNameChar(c)) {  // a "name" this long is text that happens to follow a '<'
                    if (inRoot()) {
                        emit("&lt;");
                        emit(_name);
                    }
                    repaired();
                    _state = State::Text;
                    return false;
                }
                beginStartTag();
                return false;
            case State::InTag:
                return inTag(c);
            case State::AttrEquals:
                if (isSpace(c)) {
                    emit(c);
                } else if (c == '"' || c == '\'') {
                    emit(c);
                    _quote = c;
                    _state = State::AttrValue;
                } else if (c == '>') {
                    emit("\"\"");
                    repaired();
                    _state = State::InTag;
                    return false;
                } else {
                    emit('"');
                    repaired();
                    _state = State::UnquotedValue;
                    return false;
                }
                return true;
            case State::AttrValue:
                if (c == _quote) {
                    emit(c);
                    _state = State::InTag;
                } else if (c == '&') {
                    beginEntity(State::AttrValue);
                } else if (c == '<') {
                    // Attribute values of a guide never hold '<': the closing quote is missing.
                    emit(_quote);
                    repaired();
                    endStartTag(false);
                    return false;
                } else {
                    emit(c);
                }
                return true;
            case State::UnquotedValue:
                if (isSpace(c) || c == '>') {
                    emit('"');
                    _state = State::InTag;
                    return false;
                }
                if (c == '"') {
                    emit("&quot;");
                } else if (c == '&') {
                    beginEntity(State::UnquotedValue);
                } else if (c == '<') {
                    emit("&lt;");
                } else {
                    emit(c);
                }
                return true;
            case State::EndName:
                if (isNameChar(c)) {
                    if (_name.size() < kMaxNameLength)
                        _name.push_back(c);
                    return true;
                }
                if (c == '>') {
                    endTag();
                    return true;
                }
                _state = State::EndRest;
                return false;
            case State::EndRest:
                if (c == '>') {
                    endTag();
                    return true;
                }
                if (c == '<') {
                    endTag();
                    return false;
                }
                return true;
            case State::Bang:
                return bang(c);
            case State::Comment:
                if (closesAfterTwo('-', c))
                    _state = State::Text;
                return true;
            case State::CData:
                if (inRoot())
                    emit(c);
                if (closesAfterTwo(']', c))
                    _state = State::Text;
                return true;
            case State::Instruction:
                if (c == '>' && _run > 0)
                    _state = State::Text;
                _run = c == '?' ? 1 : 0;
                return true;
            case State::Doctype:
                if (_quote != 0) {
                    if (c == _quote)
                        _quote = 0;
                } else if (c == '"' || c == '\'') {
                    _quote = c;
                } else if (c == '[') {
                    ++_run;
                } else if (c == ']') {
                    --_run;
                } else if (c == '>' && _run <= 0) {
                    _state = State::Text;
                }
                return true;
            case State::Declaration:
                if (c == '>')
                    _state = State::Text;
                return true;
            case State::Entity:
                return entity(c);
            case State::AfterDocument:
                return true;
        }
        return true;
    }

    // Comments end at "-->" and CDATA sections at "]]>": counts the marks; true at a '>' after two or more.
    bool closesAfterTwo(char mark, char c)
    {
        if (c == mark) {
            ++_run;
            return false;
        }
        const bool closes = c == '>' && _run >= 2;
        _run = 0;
        return closes;
    }

    bool afterLessThan(char c)
    {
        _name.clear();
        if (c == '/') {
            _state = State::EndName;
        } else if (c == '!') {
            _bangText.clear();
            _state = State::Bang;
        } else if (c == '?') {
            _run = 0;
            _state = State::Instruction;
        } else if (isNameStart(c)) {
            _name.push_back(c);
            _state = State::StartName;
        } else {
            if (inRoot())
                emit("&lt;");
            repaired();
            _state = State::Text;
            return false;
        }
        return true;
    }

    void beginStartTag()
    {
        if (_stack.empty()) {
            if (_rootSeen) {  // a second document element: nothing after the first one is read
                _state = State::AfterDocument;
                return;
            }
            _rootSeen = true;
        } else if ((_name == "programme" || _name == "channel") && _stack.size() > 1) {
            closeDownTo(1);
        }
        if (_stack.size() >= kMaxDepth)
            closeDownTo(_stack.size() - 1);
        emit('<');
        emit(_name);
        _slash = false;
        _state = State::InTag;
    }

    bool inTag(char c)
    {
        switch (c) {
            case '>':
                endStartTag(_slash);
                return true;
            case '/':
                emit(c);
                _slash = true;
                return true;
            case '"':
            case '\'':
                emit(c);
                _quote = c;
                _slash = false;
                _state = State::AttrValue;
                return true;
            case '=':
                emit(c);
                _slash = false;
                _state = State::AttrEquals;
                return true;
            case '<':  // the tag was never closed
                repaired();
                endStartTag(_slash);
                return false;
            default:
                if (!isSpace(c))
                    _slash = false;
                emit(c);
                return true;
        }
    }

    void endStartTag(bool selfClosing)
    {
        emit('>');
        if (!selfClosing)
            _stack.push_back(_name);
        else if (_stack.empty())
            _state = State::AfterDocument;
        _slash = false;
        if (_state != State::AfterDocument)
            _state = State::Text;
    }

    void endTag()
    {
        _state = State::Text;
        const auto it = std::find(_stack.rbegin(), _stack.rend(), _name);
        if (_name.empty() || it == _stack.rend()) {
            repaired();
            return;
        }
        const size_t named = static_cast<size_t>(_stack.rend() - it) - 1;
        closeDownTo(named + 1);
        emit("</");
        emit(_name);
        emit('>');
        _stack.pop_back();
        if (_stack.empty())
            _state = State::AfterDocument;
    }

    // Closes elements left open until `depth` remain.
    void closeDownTo(size_t depth)
    {
        while (_stack.size() > depth) {
            repaired();
            emit("</");
            emit(_stack.back());
            emit('>');
            _stack.pop_back();
        }
    }

    bool bang(char c)
    {
        static constexpr std::string_view kComment = "--";
        static constexpr std::string_view kCData = "[CDATA[";
        static constexpr std::string_view kDoctype = "doctype";
        _bangText.push_back(c);
        const std::string lowered = lowerAscii(_bangText);
        if (_bangText == kComment) {
            _run = 0;
            _state = State::Comment;
        } else if (_bangText == kCData) {
            if (inRoot())
                emit("<![CDATA[");
            _run = 0;
            _state = State::CData;
        } else if (lowered == kDoctype) {
            _quote = 0;
            _run = 0;
            _state = State::Doctype;
        } else if (!kComment.starts_with(_bangText) && !kCData.starts_with(_bangText) &&
                   !kDoctype.starts_with(lowered)) {
            _state = c == '>' ? State::Text : State::Declaration;
        }
        return true;
    }

    void beginEntity(State returnTo)
    {
        _entityReturn = returnTo;
        _entity.clear();
        _state = State::Entity;
    }

    bool entity(char c)
    {
        const bool nameChar =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || (c == '#' && _entity.empty());
        if (c == ';' && !_entity.empty()) {
            resolveEntity();
            _state = _entityReturn;
            return true;
        }
        if (nameChar && _entity.size() < kMaxEntityLength) {
            _entity.push_back(c);
            return true;
        }
        failEntity();
        return false;
    }

    // Emission of a reference's replacement, respecting that text outside the document element is dropped.
    bool emitsHere() const { return _entityReturn != State::Text || inRoot(); }

    void failEntity()
    {
        if (emitsHere()) {
            emit("&amp;");
            emit(_entity);
        }
        repaired();
        _state = _entityReturn;
    }

    void resolveEntity()
    {
        if (!emitsHere())
            return;
        static constexpr std::array<std::string_view, 5> kPredefined{"lt", "gt", "amp", "quot", "apos"};
        if (std::find(kPredefined.begin(), kPredefined.end(), _entity) != kPredefined.end()) {
            emit('&');
            emit(_entity);
            emit(';');
            return;
        }
        if (_entity.front() == '#') {
            const bool hex = _entity.size() > 1 && (_entity[1] == 'x' || _entity[1] == 'X');
            const std::string_view digits = std::string_view(_entity).substr(hex ? 2 : 1);
            char32_t cp = 0;
            bool parsed = !digits.empty() && digits.size() <= 8;
            for (char d : digits) {
                int v = -1;
                if (d >= '0' && d <= '9')
                    v = d - '0';
                else if (hex && d >= 'a' && d <= 'f')
                    v = d - 'a' + 10;
                else if (hex && d >= 'A' && d <= 'F')
                    v = d - 'A' + 10;
                if (v < 0) {
                    parsed = false;
                    break;
                }
                cp = cp * (hex ? 16 : 10) + static_cast<char32_t>(v);
            }
            if (!parsed) {
                emit("&amp;");
                emit(_entity);
                emit(';');
                repaired();
            } else if (isXmlChar(cp)) {
                appendUtf8(*_out, cp);
            } else {
                repaired();  // a reference to a character XML forbids is dropped
            }
            return;
        }
        repaired();
        if (const auto cp = detail::htmlEntityCodePoint(_entity)) {
            appendUtf8(*_out, *cp);
            return;
        }
        emit("&amp;");
        emit(_entity);
        emit(';');
    }

    std::string* _out = nullptr;
    qint64* _repairs = nullptr;
    State _state = State::Text;
    State _entityReturn = State::Text;
    std::string _name;
    std::string _entity;
    std::string _bangText;
    std::vector<std::string> _stack;
    char _quote = 0;
    bool _slash = false;
    bool _rootSeen = false;
    int _run = 0;  // dashes, brackets or '?' seen, by state
};

}  // namespace

struct XmltvRepairFilter::Impl {
    EncodingNormalizer normalizer;
    MarkupRepair markup;
    std::string normalized;
    qint64 repairs = 0;
};

XmltvRepairFilter::XmltvRepairFilter() : _impl(std::make_unique<Impl>()) {}
XmltvRepairFilter::~XmltvRepairFilter() = default;

void XmltvRepairFilter::feed(std::string_view input, std::string& out)
{
    const std::string_view normalized = _impl->normalizer.feed(input, _impl->normalized, _impl->repairs);
    _impl->markup.feed(normalized, out, _impl->repairs);
}

void XmltvRepairFilter::finish(std::string& out)
{
    const std::string_view normalized = _impl->normalizer.finish(_impl->normalized, _impl->repairs);
    _impl->markup.feed(normalized, out, _impl->repairs);
    _impl->markup.finish(out, _impl->repairs);
}

qint64 XmltvRepairFilter::repairs() const
{
    return _impl->repairs;
}

std::string XmltvRepairFilter::declaredEncoding() const
{
    return _impl->normalizer.declaredEncoding();
}

}  // namespace korvid
