/*
 * Reads an XMLTV guide as a stream and hands its channels and programmes to an XmltvSink. Raw
 * bytes go through the repair filter, parse() passes the result to expat, and expat's callbacks
 * drive a small state machine that gathers one channel or programme at a time. When expat stops on
 * a fault, the element in progress is dropped and a new parser resumes at the next channel or
 * programme start tag. Programmes without an end wait for the next start on their channel. Callers
 * feed chunks in order, call finish() after the last, then read the outcome and counters.
 */
#include "app/epg/xmltv_stream_reader.h"

#include "app/epg/epg_parser.h"
#include "app/epg/xmltv_repair_filter.h"
#include "app/foundation/log/logger.h"

#include <expat.h>

#include <cstring>
#include <map>
#include <string>

namespace korvid {

namespace {

// Texts longer than this are cut: no real title or description comes near it, and it bounds memory.
constexpr size_t kMaxFieldBytes = 64 * 1024;
// Faults logged one by one; beyond this only the count at the end.
constexpr qint64 kLoggedFaults = 5;
// Fed first to each replacement parser after a fault, so that the channel or programme that
// follows sits at depth 2 as usual; the guide's own end tag then closes it.
constexpr std::string_view kSyntheticRoot = "<tv>";

// Covers just the four characters XML counts as white space, a narrower set than
// QString::trimmed() removes.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

QString trimmedText(const char* utf8)
{
    return QString::fromUtf8(utf8).trimmed();
}

// Where the next channel or programme start tag begins in text, or npos. The repair filter puts these tags
// directly under the document element, so reading can resume there with a fresh document element.
size_t findElementStart(std::string_view text, size_t from)
{
    static constexpr std::string_view kNames[] = {"programme", "channel"};
    for (size_t i = text.find('<', from); i != std::string_view::npos; i = text.find('<', i + 1)) {
        for (std::string_view name : kNames) {
            const size_t end = i + 1 + name.size();
            // A byte after the name is required, so "<programmes>" is no match and a "<programme"
            // at the very end of text gives npos; parse() keeps a tail for that case. End tags
            // never match, because "/" follows their "<".
            if (end < text.size() && text.compare(i + 1, name.size(), name) == 0 &&
                (isSpace(text[end]) || text[end] == '>' || text[end] == '/'))
                return i;
        }
    }
    return std::string_view::npos;
}

}  // namespace

struct XmltvStreamReader::Impl {
    // Top means no element is being gathered, Channel and Programme gather fields, and Skip passes
    // over a programme the time windows ruled out. Each element returns to Top when its own end
    // tag arrives.
    enum class Mode { Top, Channel, Programme, Skip };

    struct OpenEnded {
        std::string title;
        std::string description;
        qint64 start = 0;
    };

    Impl(XmltvSink& s, const EpgTimeWindows& w, const Logger* l) : sink(s), windows(w), logger(l) {}
    ~Impl()
    {
        if (parser)
            XML_ParserFree(parser);
    }

    // The sink is held by reference and the logger by pointer, so both must outlive the reader;
    // the windows are copied. The logger may be null.
    XmltvSink& sink;
    EpgTimeWindows windows;
    const Logger* logger;

    XmltvRepairFilter filter;
    std::string filtered;
    XML_Parser parser = nullptr;
    qint64 fedToParser = 0;    // bytes given to the current parser, the synthetic root included
    bool awaitingRoot = true;  // the current parser has not seen its document element yet
    bool sawRoot = false;      // the document's own element was "tv"
    // Once set it stays set: feed() then refuses input and finish() delivers nothing.
    bool notXmltv = false;
    bool sawContent = false;  // a byte other than white space arrived
    bool resyncing = false;   // dropping bytes up to the next channel or programme after a fault
    std::string resyncCarry;  // tail kept while resyncing, in case a start tag straddles two feeds
    bool truncatedAtEnd = false;

    Mode mode = Mode::Top;
    int depth = 0;         // open elements; the document element is depth 1
    int elementDepth = 0;  // depth of the channel or programme being read
    // Points at channelName, title or description while that field's text is read, otherwise null.
    // The text handler is installed exactly while this is set, which is why onText does not test
    // it.
    std::string* collecting = nullptr;
    int collectDepth = 0;

    std::string channelId;
    std::string channelName;
    std::string channelIcon;
    std::string programmeChannel;
    // Zero stands for a missing time, for the start and the end alike.
    qint64 programmeStart = 0;
    qint64 programmeEnd = 0;
    std::string title;
    std::string description;

    QString lastChannelKey;  // the programmes of one channel usually come together
    std::string lastChannelKeyUtf8;
    std::map<std::string, OpenEnded> openEnded;  // channel -> programme waiting for its end

    qint64 channels = 0;
    qint64 programmes = 0;
    qint64 faults = 0;

    // Starts a fresh document and resets the parse position only. sawRoot, openEnded and the
    // counters survive, since after a fault the new parser continues the same guide.
    void newParser()
    {
        if (parser)
            XML_ParserFree(parser);
        // The filter always hands over UTF-8 whatever the document declared.
        parser = XML_ParserCreate("UTF-8");
        // Expat keeps this raw pointer for its callbacks, so the Impl must stay at one address;
        // the reader's unique_ptr ensures that.
        XML_SetUserData(parser, this);
        XML_SetElementHandler(parser, &Impl::onStart, &Impl::onEnd);
        XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
        fedToParser = 0;
        awaitingRoot = true;
        mode = Mode::Top;
        depth = 0;
        collecting = nullptr;
    }

    // Text is handed over only while a field is read: the blanks between elements, most of a guide's text runs,
    // then cost the parser no call.
    void collect(std::string& field)
    {
        // A repeated element starts over, so the last title, desc or display-name of an element
        // wins.
        field.clear();
        collecting = &field;
        collectDepth = depth;
        XML_SetCharacterDataHandler(parser, &Impl::onText);
    }

    void stopCollecting()
    {
        collecting = nullptr;
        XML_SetCharacterDataHandler(parser, nullptr);
    }

    // The returned reference is to the one cached key and changes with the next call for another
    // channel.
    const QString& channelKey(const std::string& utf8)
    {
        if (utf8 != lastChannelKeyUtf8) {
            lastChannelKeyUtf8 = utf8;
            lastChannelKey = QString::fromStdString(utf8);
        }
        return lastChannelKey;
    }

    static void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** attributes)
    {
        static_cast<Impl*>(data)->start(name, attributes);
    }
    static void XMLCALL onEnd(void* data, const XML_Char*) { static_cast<Impl*>(data)->end(); }
    static void XMLCALL onText(void* data, const XML_Char* text, int length)
    {
        // Expat may deliver one text in several pieces, so they are appended up to the limit: with
        // 65,530 bytes held, a piece of 20 adds 6 and later ones add nothing.
        auto* self = static_cast<Impl*>(data);
        if (self->collecting->size() < kMaxFieldBytes)
            self->collecting->append(text,
                                     std::min(static_cast<size_t>(length), kMaxFieldBytes - self->collecting->size()));
    }

    void start(const char* name, const char** attributes)
    {
        if (awaitingRoot) {
            awaitingRoot = false;
            // The name is checked on the guide's own root alone; sawRoot is already true for the
            // synthetic one. Stopping the parser makes XML_Parse report an error, so parse() tests
            // notXmltv before treating that as a fault.
            if (!sawRoot && std::strcmp(name, "tv") != 0) {
                notXmltv = true;
                XML_StopParser(parser, XML_FALSE);
                return;
            }
            sawRoot = true;
            depth = 1;
            return;
        }
        ++depth;
        switch (mode) {
            case Mode::Top:
                // Only direct children of the root count. This also passes over the children of a
                // channel without an id or a programme without a channel, because those leave the
                // mode at Top.
                if (depth != 2)
                    return;
                if (std::strcmp(name, "channel") == 0)
                    startChannel(attributes);
                else if (std::strcmp(name, "programme") == 0)
                    startProgramme(attributes);
                return;
            case Mode::Channel:
                if (std::strcmp(name, "display-name") == 0) {
                    collect(channelName);
                } else if (std::strcmp(name, "icon") == 0) {
                    for (const char** a = attributes; a[0]; a += 2)
                        if (std::strcmp(a[0], "src") == 0)
                            channelIcon = a[1];
                }
                return;
            case Mode::Programme:
                if (std::strcmp(name, "title") == 0)
                    collect(title);
                else if (std::strcmp(name, "desc") == 0)
                    collect(description);
                return;
            case Mode::Skip:
                return;
        }
    }

    void startChannel(const char** attributes)
    {
        channelId.clear();
        for (const char** a = attributes; a[0]; a += 2)
            if (std::strcmp(a[0], "id") == 0)
                channelId = a[1];
        if (trimmedText(channelId.c_str()).isEmpty())
            return;  // no id: the element is passed over
        channelName.clear();
        channelIcon.clear();
        mode = Mode::Channel;
        elementDepth = depth;
    }

    void startProgramme(const char** attributes)
    {
        std::optional<qint64> startTime;
        std::optional<qint64> endTime;
        programmeChannel.clear();
        // The later attribute wins when both forms of a time are given.
        for (const char** a = attributes; a[0]; a += 2) {
            const char* key = a[0];
            if (std::strcmp(key, "channel") == 0)
                programmeChannel = a[1];
            else if (std::strcmp(key, "start") == 0 || std::strcmp(key, "start_timestamp") == 0)
                startTime = EpgParser::parseTimestamp(std::string_view(a[1]));
            else if (std::strcmp(key, "stop") == 0 || std::strcmp(key, "stop_timestamp") == 0)
                endTime = EpgParser::parseTimestamp(std::string_view(a[1]));
        }
        trimInPlace(programmeChannel);
        programmeStart = startTime.value_or(0);
        programmeEnd = endTime.value_or(0);
        // Runs before the window check so that a programme about to be skipped still ends the one
        // before it. If A has no stop and B on the same channel starts at 5000, A is delivered
        // with end 5000 even when B is skipped.
        if (!programmeChannel.empty() && programmeStart > 0 && !openEnded.empty())
            endOpenProgramme(programmeChannel, programmeStart);
        if (windows.isQuickSkipped(programmeStart, programmeEnd)) {
            mode = Mode::Skip;
            elementDepth = depth;
            return;
        }
        if (programmeChannel.empty())
            return;
        title.clear();
        description.clear();
        mode = Mode::Programme;
        elementDepth = depth;
    }

    static void trimInPlace(std::string& text)
    {
        // The tail is erased first so that from remains a valid index. For "  a.b " from is 2 and
        // to is 5; an all-blank text ends up empty.
        size_t from = 0;
        while (from < text.size() && isSpace(text[from]))
            ++from;
        size_t to = text.size();
        while (to > from && isSpace(text[to - 1]))
            --to;
        text.erase(to);
        text.erase(0, from);
    }

    // Both comparisons need the depth of the element being closed, so depth is lowered last.
    // Markup nested inside a title closes at a greater depth and does not end the collecting.
    void end()
    {
        if (collecting && depth == collectDepth)
            stopCollecting();
        if (mode != Mode::Top && depth == elementDepth) {
            if (mode == Mode::Channel)
                finishChannel();
            else if (mode == Mode::Programme)
                finishProgramme();
            mode = Mode::Top;
        }
        --depth;
    }

    void finishChannel()
    {
        ++channels;
        EpgChan channel;
        channel.name = QString::fromStdString(channelName).trimmed();
        channel.icon = QString::fromStdString(channelIcon);
        sink.onChannel(trimmedText(channelId.c_str()), std::move(channel));
    }

    void finishProgramme()
    {
        // Without a start there is nothing to place in time, so the programme is dropped and not
        // counted.
        if (programmeStart <= 0)
            return;
        if (programmeEnd <= 0) {
            // The slot is free here, because startProgramme already delivered any earlier
            // programme waiting on this channel. The moved-from strings are cleared before the
            // next programme uses them.
            openEnded[programmeChannel] = OpenEnded{std::move(title), std::move(description), programmeStart};
            return;
        }
        deliver(programmeChannel, title, description, programmeStart, programmeEnd);
    }

    void deliver(const std::string& channel, const std::string& programmeTitle, const std::string& programmeDesc,
                 qint64 startTime, qint64 endTime)
    {
        // Counts programmes the sink then declines too, but not those passed over by the window
        // check.
        ++programmes;
        EpgProg programme = EpgParser::createEpgProg({}, {}, startTime, endTime, logger);
        // The sink decides before the texts are converted to QString, which spares that work for
        // declined programmes.
        if (!sink.takes(programme))
            return;
        programme.title = QString::fromStdString(programmeTitle).trimmed();
        programme.description = QString::fromStdString(programmeDesc).trimmed();
        sink.onProgramme(channelKey(channel), std::move(programme));
    }

    void endOpenProgramme(const std::string& channel, qint64 nextStart)
    {
        const auto it = openEnded.find(channel);
        if (it == openEnded.end())
            return;
        // Moved out before the erase, which destroys the map entry.
        const OpenEnded programme = std::move(it->second);
        openEnded.erase(it);
        deliver(channel, programme.title, programme.description, programme.start, nextStart);
    }

    // Parses repaired bytes, resuming at the next channel or programme wherever expat stops on a fault.
    void parse(std::string_view text)
    {
        std::string joined;
        if (resyncing && !resyncCarry.empty()) {
            joined = resyncCarry + std::string(text);
            resyncCarry.clear();
            text = joined;
        }
        size_t offset = 0;
        while (offset < text.size() && !notXmltv) {
            if (resyncing) {
                const size_t next = findElementStart(text, offset);
                if (next == std::string_view::npos) {
                    // The longest partial tag that can be waiting is "<programme", 10 bytes still
                    // lacking the byte after the name, so 16 are enough to complete it with the
                    // next feed.
                    const size_t keep = std::min<size_t>(text.size() - offset, 16);
                    resyncCarry.assign(text.substr(text.size() - keep));
                    return;
                }
                resyncing = false;
                newParser();
                feedParser(kSyntheticRoot, false);
                offset = next;
                continue;
            }
            const std::string_view piece = text.substr(offset);
            // Expat counts bytes from the start of its own input, so this total turns its index
            // into an offset within piece. After a restart it is 4, the length of "<tv>": a fault
            // at index 124 lies at offset 120.
            const qint64 before = fedToParser;
            if (feedParser(piece, false))
                return;
            if (notXmltv)
                return;
            const qint64 at = XML_GetCurrentByteIndex(parser) - before;
            recordFault(XML_ErrorString(XML_GetErrorCode(parser)));
            if (!sawRoot) {  // not even the start of a guide could be read
                notXmltv = true;
                return;
            }
            abandonElement();
            resyncing = true;
            // Moving at least one byte past the fault keeps the search from finding the same
            // broken tag again and looping. The clamp also covers a fault that expat places in an
            // earlier feed, where at is negative.
            offset += static_cast<size_t>(std::clamp<qint64>(at + 1, 1, static_cast<qint64>(piece.size())));
        }
    }

    bool feedParser(std::string_view bytes, bool final)
    {
        fedToParser += static_cast<qint64>(bytes.size());
        return XML_Parse(parser, bytes.data(), static_cast<int>(bytes.size()), final ? XML_TRUE : XML_FALSE) ==
               XML_STATUS_OK;
    }

    // The half-read channel or programme is never delivered; programmes already waiting in
    // openEnded are kept.
    void abandonElement()
    {
        mode = Mode::Top;
        stopCollecting();
    }

    void recordFault(const char* what)
    {
        ++faults;
        if (logger && faults <= kLoggedFaults)
            logger->logW(QStringLiteral("EPG: XMLTV fault (%1), skipping to the next channel or programme")
                             .arg(QString::fromUtf8(what)));
    }

    // Looks at the raw bytes, before the filter, so input made up of nothing but comments counts
    // as content and is reported as NotXmltv, not Empty.
    void noteContent(std::string_view bytes)
    {
        for (char c : bytes) {
            if (!isSpace(c)) {
                sawContent = true;
                return;
            }
        }
    }
};

XmltvStreamReader::XmltvStreamReader(XmltvSink& sink, const EpgTimeWindows& windows, const Logger* logger)
    : _impl(std::make_unique<Impl>(sink, windows, logger))
{
    _impl->newParser();
}

XmltvStreamReader::~XmltvStreamReader() = default;

// Returns false once the input has proved not to be a guide; further calls then do nothing.
bool XmltvStreamReader::feed(std::string_view bytes)
{
    Impl& d = *_impl;
    if (d.notXmltv)
        return false;
    if (!d.sawContent)
        d.noteContent(bytes);
    d.filtered.clear();
    d.filter.feed(bytes, d.filtered);
    d.parse(d.filtered);
    return !d.notXmltv;
}

void XmltvStreamReader::finish()
{
    Impl& d = *_impl;
    if (!d.notXmltv) {
        d.filtered.clear();
        d.filter.finish(d.filtered);
        d.parse(d.filtered);
    }
    // The final call makes expat complain if elements are still open, which means a cut-off guide,
    // or if no root ever came. It is left out while resyncing, as that parser has already failed.
    if (!d.notXmltv && !d.resyncing && !d.feedParser({}, true)) {
        if (d.sawRoot)
            d.truncatedAtEnd = true;
        else
            d.notXmltv = true;
    }
    if (d.notXmltv)
        return;
    while (!d.openEnded.empty()) {
        const auto it = d.openEnded.begin();
        // No later start came for these, so they go out with end 0, in the map's channel order.
        // The entry is erased after delivery because deliver() reads its strings by reference.
        d.deliver(it->first, it->second.title, it->second.description, it->second.start, 0);
        d.openEnded.erase(it);
    }
    if (d.logger && (d.faults > 0 || d.filter.repairs() > 0 || d.truncatedAtEnd))
        d.logger->logW(QStringLiteral("EPG: XMLTV read with %1 repaired spots and %2 skipped faults%3")
                           .arg(d.filter.repairs())
                           .arg(d.faults)
                           .arg(d.truncatedAtEnd ? QStringLiteral("; the document is cut off") : QString()));
}

// Conclusive after finish(): until the root tag has been parsed, a guide with content reports
// NotXmltv.
XmltvStreamReader::Outcome XmltvStreamReader::outcome() const
{
    if (!_impl->sawContent)
        return Outcome::Empty;
    return _impl->notXmltv || !_impl->sawRoot ? Outcome::NotXmltv : Outcome::Read;
}

qint64 XmltvStreamReader::channelsRead() const
{
    return _impl->channels;
}

qint64 XmltvStreamReader::programmesRead() const
{
    return _impl->programmes;
}

// Counts the places where expat stopped, unlike repairs(), which counts what the filter mended
// before expat saw it.
qint64 XmltvStreamReader::faultsRecovered() const
{
    return _impl->faults;
}

qint64 XmltvStreamReader::repairs() const
{
    return _impl->filter.repairs();
}

bool XmltvStreamReader::truncated() const
{
    return _impl->truncatedAtEnd;
}

}  // namespace korvid
