#pragma once

#include "app/onboarding/tuner_networks.h"
#include "app/sources/tuner_address.h"

#include <QString>

namespace korvid::onboarding {

// Where tuner discovery looks and for how long.
struct TunerDiscoveryConfig {
    // The networks the discover request goes to.
    ListNetworks networks = machineNetworks;
    // Where a device's fixed ports are reached (the discover port and its web server).
    homerun::TunerEndpoints endpoints;
    // The tuner maker's cloud guide service ("https://<host>"); empty: no guide is fetched.
    QString guideService;
    // How long the discovery sockets wait for replies before they close.
    int listenWindowMs = 3000;
};

// The build's guide service and the machine's networks. Tests of the whole program point discovery at stand-ins
// on 127.0.0.1 through test-only variables: KORVID_TUNER_PORTS maps the device's ports (TunerEndpoints),
// KORVID_TUNER_NETWORKS ("127.0.0.1/32") replaces the machine's networks and KORVID_TUNER_GUIDE_SERVICE
// ("http://127.0.0.1:<port>") the guide service. Only loopback values are taken from them, so they can never send
// traffic elsewhere.
TunerDiscoveryConfig configuredTunerDiscovery();

}  // namespace korvid::onboarding
