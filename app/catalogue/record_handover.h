#pragma once

#include "app/catalogue/catalogue_record.h"

#include <QtGlobal>

#include <mutex>
#include <optional>
#include <unordered_map>

namespace korvid {

// Records that the catalogue worker hands to its window by move instead of as JSON maps: the worker deposits a
// source's record and sends its ticket in the source message; the receiver takes the record out exactly once.
// A window's processor and its worker share one; any thread.
class RecordHandover {
public:
    qint64 deposit(CatalogueRecord record);
    // The record under `ticket`, removed; none for an unknown or already taken ticket.
    std::optional<CatalogueRecord> take(qint64 ticket);
    std::size_t waiting() const;

private:
    mutable std::mutex _mutex;
    qint64 _next = 1;
    std::unordered_map<qint64, CatalogueRecord> _records;
};

}  // namespace korvid
