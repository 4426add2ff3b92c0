/*
 * Stands in for a worker's port by keeping each sent message's map in order.
 */
#pragma once

#include "glaze/worker.h"

#include <vector>

namespace korvid::test {

class RecordingPort : public glaze::WorkerPort {
public:
    void send(glaze::Value message) override { sent.push_back(message.map()); }
    std::vector<glaze::ValueMap> sent;
};

}  // namespace korvid::test
