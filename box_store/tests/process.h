// Child processes for the box store tests, the same on POSIX and Windows.
//
// A test that needs a second process starts its own executable again in a
// "child role": main() (test_main.cpp) sees "--box-child ROLE ARGS..." and
// runs the function registered under ROLE instead of the tests. Arguments
// are UTF-8 on every system. The child's standard output is read by a
// thread of the parent; its standard error goes where the parent's goes.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace boxtest {

// The running executable.
std::filesystem::path selfPath();

// The program's arguments as UTF-8 (on Windows taken from the wide command
// line; argv there is in the ANSI code page).
std::vector<std::string> utf8Arguments(int argc, char** argv);

struct ExitStatus {
    int code = -1;        // exit code when it ended by itself
    bool killed = false;  // ended by Process::kill
};

class Process {
public:
    // Starts `program` with `args`; nothing (and `error` set) when it cannot.
    static std::unique_ptr<Process> start(const std::filesystem::path& program, const std::vector<std::string>& args,
                                          std::string& error);
    ~Process();  // kills the process if it still runs
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // Waits until the output read so far satisfies `ready`, the output ends
    // or `timeout` passes; returns the output read so far.
    std::string waitForOutput(const std::function<bool(const std::string&)>& ready, std::chrono::milliseconds timeout);
    // Ends the process at once (SIGKILL, TerminateProcess): no handler,
    // destructor or buffer flush runs in it.
    void kill();
    // Waits for the end of the process and of its output.
    ExitStatus wait();
    std::string output() const;

    struct State;

private:
    explicit Process(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// Runs `program` to its end and returns its exit status and output.
struct RunResult {
    ExitStatus status;
    std::string out;
};
RunResult run(const std::filesystem::path& program, const std::vector<std::string>& args);

// Child roles.
using ChildMain = std::function<int(const std::vector<std::string>& args)>;
struct ChildRole {
    ChildRole(const std::string& name, ChildMain main);
};
// Starts this executable in `role`.
std::unique_ptr<Process> startChild(const std::string& role, const std::vector<std::string>& args);
// Runs this executable in `role` to its end; its exit code (-1 when it could
// not start or was killed).
int runChild(const std::string& role, const std::vector<std::string>& args);
// For main(): runs the role named on the command line and returns its exit
// code, or returns -1 with `isChild` false when this is no child.
int runChildRole(int argc, char** argv, bool& isChild);

}  // namespace boxtest
