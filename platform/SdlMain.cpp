// The process entry point: turns signals into a window close and hands the command line to the game.
#include "platform/Files.h"
#include "platform/Window.h"

#include <csignal>
#include <string>

// The game's entry (the start-up code); returns the exit status.
int GameMain(const char* commandLine);

namespace {

void OnSignal(int) { PlatformRequestClose(); }

std::string Quote(const char* arg)
{
    std::string s(arg ? arg : "");
    if (s.find(' ') != std::string::npos || s.empty())
        return "\"" + s + "\"";
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    struct sigaction sa
    {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);

    std::string commandLine;
    for (int i = 0; i < argc; ++i) {
        if (i > 0)
            commandLine += ' ';
        commandLine += Quote(argv[i]);
    }
    const int status = GameMain(commandLine.c_str());
    // An autosave's last flush may still be running: it ends before the process does.
    PlatformStopFileFlusher();
    return status;
}
