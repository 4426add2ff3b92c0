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
class RecordHandover;

// A request's result: source name to record, in the order the sources finished.
using CatalogueResults = std::vector<std::pair<QString, CatalogueRecord>>;

// A source's error record: {"error": text}, plus "errorKind" (errorKindName) when the error has a kind and
// "httpStatus" for an HTTP status; and back (a missing or unknown kind gives an unclassified error).
glaze::ValueMap errorValue(const AppError& error);
AppError errorFromValue(const glaze::ValueMap& record);

// A category table as a map from the same ids to the categories' JSON maps; consumes the table.
glaze::Value categoriesToTransferable(CategoryTable&& table);

// The transferable form of a record: the error record, or "cats", "chans" and "vod" ("cats", "streams",
// "seriesCats", "seriesStreams") as maps of the records' JSON maps; absent parts are left out. Consumes the
// record so that its memory goes as the maps are built.
glaze::Value convertDataToTransferable(CatalogueRecord&& record);

// Sends one request's reply: the start message, one source message per result (names beginning with "_" are
// skipped) with a pause of pauseMs after each, and the completion message. With a hand-over, a record that is not
// an error moves into it and its source message carries the record's ticket ({"_recordTicket": n}) as "_data"
// instead of the JSON maps. Worker thread.
QCoro::Task<> sendResultInChunks(glaze::WorkerPort& port, const Logger& logger, const glaze::Clock& clock,
                                 CatalogueResults results, catalogue_protocol::RequestEcho echo,
                                 qint64 processingTimeMillis, int pauseMs = 5, RecordHandover* handover = nullptr);

}  // namespace korvid
