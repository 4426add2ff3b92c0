#pragma once

#include "app/epg/epg_time_windows.h"
#include "app/foundation/records/epg_records.h"

#include <QString>

#include <memory>
#include <string_view>

namespace korvid {

class Logger;

// Where a reader delivers what it has read, in the order it completes it.
class XmltvSink {
public:
    virtual ~XmltvSink() = default;
    virtual void onChannel(const QString& channelId, EpgChan channel) = 0;
    virtual void onProgramme(const QString& channelId, EpgProg programme) = 0;
    // Whether a programme of these times (its start and end as delivered) is of use: one that is not is only
    // counted, so its texts are never made.
    virtual bool takes(const EpgProg& /*times*/) const { return true; }
};

// One incremental read of a whole XMLTV document with expat, fed with the raw bytes as they come (any split).
// The bytes pass through XmltvRepairFilter first; where the reader still stops on a fault, the element in hand is
// dropped and reading resumes at the next channel or programme, so one bad spot costs one element, not the rest.
//
// Elements: a channel with a non-empty "id" (last display-name, last icon src); a programme with a "channel", a
// start ("start_timestamp" or "start") and a stop ("stop_timestamp" or "stop"), its last title and last desc
// (CDATA text included). Programmes outside the windows' quick-skip bounds are passed over. A programme without a
// readable stop ends where the next programme of its channel starts, or an hour after its own start.
// One thread at a time.
class XmltvStreamReader {
public:
    enum class Outcome {
        Read,      // a guide (possibly truncated or with repaired faults)
        Empty,     // no bytes, or only white space
        NotXmltv,  // not XML, or its document element is not "tv"
    };

    XmltvStreamReader(XmltvSink& sink, const EpgTimeWindows& windows, const Logger* logger = nullptr);
    ~XmltvStreamReader();
    XmltvStreamReader(const XmltvStreamReader&) = delete;
    XmltvStreamReader& operator=(const XmltvStreamReader&) = delete;

    // Reads the next bytes of the document. False once the input has shown it is not a guide: stop feeding.
    bool feed(std::string_view bytes);
    // End of the document: reads what was held back and delivers the programmes still waiting for their end.
    void finish();

    Outcome outcome() const;
    qint64 channelsRead() const;
    qint64 programmesRead() const;
    // Spots where the strict reader stopped and reading resumed further on.
    qint64 faultsRecovered() const;
    // Spots the byte filter repaired before the reader saw them.
    qint64 repairs() const;
    // The document ended inside an element (cut off).
    bool truncated() const;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace korvid
