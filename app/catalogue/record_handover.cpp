/*
 * Parks records under rising ticket numbers that start at 1, with one mutex held through every
 * operation, so that depositor and taker may be on different threads.
 */
#include "app/catalogue/record_handover.h"

namespace korvid {

qint64 RecordHandover::deposit(CatalogueRecord record)
{
    const std::lock_guard lock(_mutex);
    const qint64 ticket = _next++;
    _records.emplace(ticket, std::move(record));
    return ticket;
}

std::optional<CatalogueRecord> RecordHandover::take(qint64 ticket)
{
    const std::lock_guard lock(_mutex);
    const auto found = _records.find(ticket);
    if (found == _records.end())
        return std::nullopt;
    // Moved out before the erase, which destroys the stored record.
    std::optional<CatalogueRecord> record(std::move(found->second));
    _records.erase(found);
    return record;
}

std::size_t RecordHandover::waiting() const
{
    const std::lock_guard lock(_mutex);
    return _records.size();
}

}  // namespace korvid
