// player_media_origin DIR: serves the test media origin (with one minute of 1080p30) on 127.0.0.1 until
// stopped, for the player benchmarks and for comparing with other players by hand.
#include "tests/peers/media_origin.h"

#include <csignal>
#include <cstdio>
#include <pthread.h>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: player_media_origin DIR\n");
        return 2;
    }
    // Blocked before the server's threads exist, so that only sigwait below receives them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    korvid::peers::MediaOrigin origin(argv[1]);
    origin.generateFullHd();
    std::printf("%s\n", origin.start().c_str());
    std::fflush(stdout);
    int received = 0;
    sigwait(&stopSignals, &received);
    origin.stop();
    return 0;
}
