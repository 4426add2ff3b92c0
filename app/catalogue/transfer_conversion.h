#pragma once

#include "app/catalogue/catalogue_record.h"
#include "app/catalogue/worker_protocol.h"

#include "glaze/value.h"

#include <QCoroTask>

#include <vector>

namespace glaze {
class Clock;
class WorkerPort;
}  // namespace glaze

namespace korvid {

class Logger;

// A request's result: source name to record, in the order the sources finished.
using CatalogueResults = std::vector<std::pair<QString, CatalogueRecord>>;

// A source's error record: {"error": text}, plus "errorKind" (errorKindName) when the error has a kind and
// "httpStatus" for an HTTP status; and back (a missing or unknown kind gives an unclassified error).
glaze::ValueMap errorValue(const AppError& error);
AppError errorFromValue(const glaze::ValueMap& record);

// The transferable form of a record: the error record, or "cats", "chans" and "vod" ("cats", "streams",
// "seriesCats", "seriesStreams") as maps of the records' JSON maps; absent parts are left out. Consumes the
// record so that its memory goes as the maps are built.
glaze::Value convertDataToTransferable(CatalogueRecord&& record);

// Sends one request's reply: the start message, one source message per result (names beginning with "_" are
// skipped) with a pause of pauseMs after each, and the completion message. Worker thread.
QCoro::Task<> sendResultInChunks(glaze::WorkerPort& port, const Logger& logger, const glaze::Clock& clock,
                                 CatalogueResults results, catalogue_protocol::RequestEcho echo,
                                 qint64 processingTimeMillis, int pauseMs = 5);

}  // namespace korvid
