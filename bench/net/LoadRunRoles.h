// The two child roles of the load run: the server world with its fixed 60 Hz loop, and a client
// process running many thin-client worlds. Each talks to the coordinator in lines on its
// standard input and output.
#pragma once

#include <cstdint>

namespace bm::loadrun {

struct ServerRoleOptions {
    int connections = 1000;
    double windowSeconds = 15;
    // The process ends by itself after this long whatever happens.
    double deadlineSeconds = 120;
    bool log = false;
    // Cores the process keeps to (first..last); none when first is negative.
    int firstCore = -1;
    int lastCore = -1;
};

struct ClientRoleOptions {
    uint16_t port = 0;
    int worlds = 125;
    // Seconds between two new worlds (their connection attempts) of this process.
    double connectInterval = 0.1;
    double deadlineSeconds = 120;
    bool log = false;
    int firstCore = -1;
    int lastCore = -1;
};

// Both return the process exit code.
int RunServerRole(const ServerRoleOptions& options);
int RunClientRole(const ClientRoleOptions& options);

}  // namespace bm::loadrun
