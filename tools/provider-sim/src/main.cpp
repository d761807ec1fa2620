// provider-sim: starts the simulator, announces its address on stdout and runs
// until SIGTERM or SIGINT.
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <iostream>
#include <thread>

#include "options.h"
#include "server.h"

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    provsim::CommandLine cl;
    if (auto why = provsim::parseCommandLine(args, cl); !why.empty()) {
        std::cerr << "provider-sim: " << why << "\n";
        return 2;
    }
    if (cl.help) {
        std::cout << provsim::helpText();
        return 0;
    }

    // Signals are taken by one thread with sigwait; every other thread blocks them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    provsim::SimServer server(cl.server);
    if (auto why = server.start(); !why.empty()) {
        std::cerr << "provider-sim: " << why << "\n";
        return 1;
    }
    if (cl.server.mediaDir.empty()) {
        std::cerr << "provider-sim: no --media folder; stream requests will answer 404\n";
    }
    std::printf("listening %s\n", server.baseUrl().c_str());
    std::fflush(stdout);

    std::thread signals([&server, stopSignals] {
        int sig = 0;
        sigwait(&stopSignals, &sig);
        server.stop();
    });
    signals.detach();

    server.wait();
    server.stop();
    return 0;
}
