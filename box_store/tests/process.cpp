/*
 * Starts and supervises child processes for the tests behind one interface over Win32 and POSIX.
 * Process::start makes a pipe, launches the program with the pipe's write end as its standard
 * output while standard error stays shared with the parent, and gives the read end to a reader
 * thread. That thread appends into the shared State under its mutex and signals its condition
 * variable. waitForOutput, output, kill and wait all work through that State, and wait reaps the
 * child, joins the reader and records the status once. Child roles are a name-to-function table
 * that runChildRole consults when the executable is started again with the child flag.
 */
#include "process.h"

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <shellapi.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
// The environment passed to posix_spawn, so the child inherits the parent's.
extern char** environ;
#endif

namespace fs = std::filesystem;

namespace boxtest {

namespace {

// Must be argv[1] of a child, with the role name in argv[2].
constexpr const char* kChildFlag = "--box-child";

// A function-local static is built on first use, so ChildRole objects constructed during static
// initialization in other files still find a ready table.
std::map<std::string, ChildMain>& roles()
{
    static std::map<std::string, ChildMain> table;
    return table;
}

#ifdef _WIN32
std::wstring wide(const std::string& text)
{
    // Two passes: the first call with a null buffer returns the UTF-16 length, and the second
    // fills a string of exactly that size. Empty input gives 0 and an empty result.
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

std::string narrow(const std::wstring& text)
{
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// One argument as CommandLineToArgvW (and the C runtime) reads it back.
std::wstring quoted(const std::wstring& arg)
{
    // An argument with no whitespace or quote passes unchanged. An empty one falls through and
    // becomes "", so it still counts as an argument.
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    for (size_t i = 0;; ++i) {
        size_t backslashes = 0;
        while (i < arg.size() && arg[i] == L'\\') {
            ++backslashes;
            ++i;
        }
        if (i == arg.size()) {
            out.append(backslashes * 2, L'\\');
            break;
        }
        if (arg[i] == L'"') {
            out.append(backslashes * 2 + 1, L'\\');
        } else {
            out.append(backslashes, L'\\');
        }
        out.push_back(arg[i]);
    }
    out.push_back(L'"');
    return out;
}

// The exit code TerminateProcess gives the child. wait reports a kill only when kill() asked for
// one and the code matches, so a child that exits with this value on its own is not counted as
// killed.
constexpr UINT kKilledCode = 0xDEAD;
#endif

}  // namespace

// Shared between the reader thread and the callers. The mutex guards out, outputEnded,
// killRequested, waited and status, and the condition variable signals each change to out or
// outputEnded.
struct Process::State {
    std::mutex mutex;
    std::condition_variable changed;
    std::string out;
    bool outputEnded = false;
    bool killRequested = false;
    bool waited = false;
    ExitStatus status;
    // Joined by wait, which runs before State is destroyed, because the thread holds a raw pointer
    // to it.
    std::thread reader;
#ifdef _WIN32
    HANDLE process = nullptr;
    HANDLE pipe = nullptr;
#else
    pid_t pid = -1;
    int pipe = -1;
#endif

    void append(const char* data, size_t n)
    {
        std::lock_guard<std::mutex> lock(mutex);
        out.append(data, n);
        changed.notify_all();
    }
    void endOutput()
    {
        std::lock_guard<std::mutex> lock(mutex);
        outputEnded = true;
        changed.notify_all();
    }
};

// Only start builds a Process, and only after the child and its reader thread are running.
Process::Process(std::unique_ptr<State> state) : state_(std::move(state)) {}

std::string Process::waitForOutput(const std::function<bool(const std::string&)>& ready,
                                   std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(state_->mutex);
    // Also wakes when the output ends, so a child that exits early does not make the caller sit
    // out the full timeout. What has arrived so far is returned whether or not ready was met.
    state_->changed.wait_for(lock, timeout, [&] { return state_->outputEnded || ready(state_->out); });
    return state_->out;
}

std::string Process::output() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->out;
}

RunResult run(const fs::path& program, const std::vector<std::string>& args)
{
    std::string error;
    auto process = Process::start(program, args, error);
    // On a failed start the status keeps its default of code -1 and the error message takes the
    // place of the output.
    if (!process) return {{}, error};
    RunResult result;
    // wait joins the reader, so the output read afterwards is complete.
    result.status = process->wait();
    result.out = process->output();
    return result;
}

#ifdef _WIN32

fs::path selfPath()
{
    // GetModuleFileNameW truncates and returns the buffer size when the path does not fit, so n
    // equal to the size means retry with a buffer twice as large (512, then 1024, and so on).
    std::wstring buffer(512, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n < buffer.size()) {
            buffer.resize(n);
            return fs::path(buffer);
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::vector<std::string> utf8Arguments(int, char**)
{
    int count = 0;
    // Each wide argument is converted to UTF-8, including the program name at index 0; argc and
    // argv are ignored.
    wchar_t** wideArgs = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) out.push_back(narrow(wideArgs[i]));
    LocalFree(wideArgs);
    return out;
}

std::unique_ptr<Process> Process::start(const fs::path& program, const std::vector<std::string>& args,
                                        std::string& error)
{
    // Both pipe ends start out inheritable. The read end is then made non-inheritable, so the
    // child holds only the write end.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
        error = "CreatePipe failed";
        return nullptr;
    }
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    HANDLE errorOut = nullptr;
    // An inheritable copy of the parent's standard error, so the child writes to the same place;
    // it is closed only when the duplication produced one.
    DuplicateHandle(GetCurrentProcess(), GetStdHandle(STD_ERROR_HANDLE), GetCurrentProcess(), &errorOut, 0, TRUE,
                    DUPLICATE_SAME_ACCESS);

    // The program is quoted as argv[0]. CreateProcessW may write into the command line buffer,
    // which is why the mutable data() of a local string is passed.
    std::wstring commandLine = quoted(program.native());
    for (const std::string& arg : args) commandLine += L" " + quoted(wide(arg));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    // The child gets no standard input.
    startup.hStdInput = nullptr;
    startup.hStdOutput = writeEnd;
    startup.hStdError = errorOut;
    PROCESS_INFORMATION info{};
    const BOOL started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &info);
    // The parent must drop its write end at once. While it holds one, the pipe never reports its
    // end and the reader thread blocks forever.
    CloseHandle(writeEnd);
    if (errorOut) CloseHandle(errorOut);
    if (!started) {
        error = "CreateProcess failed: " + std::to_string(GetLastError());
        CloseHandle(readEnd);
        return nullptr;
    }
    // Only the process handle is kept; the child's main thread handle is not used.
    CloseHandle(info.hThread);
    auto state = std::make_unique<State>();
    state->process = info.hProcess;
    state->pipe = readEnd;
    State* s = state.get();
    state->reader = std::thread([s] {
        char buffer[4096];
        DWORD got = 0;
        while (ReadFile(s->pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) s->append(buffer, got);
        s->endOutput();
    });
    return std::unique_ptr<Process>(new Process(std::move(state)));
}

void Process::kill()
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    // After wait the process handle is closed, so a kill then does nothing.
    if (state_->waited) return;
    state_->killRequested = true;
    TerminateProcess(state_->process, kKilledCode);
}

ExitStatus Process::wait()
{
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        // A second call returns the recorded status without touching the handles it closed, so the
        // destructor's wait after an explicit wait is harmless.
        if (state_->waited) return state_->status;
    }
    // The wait happens without the lock held, so kill from another thread can still take the lock
    // and end the child.
    WaitForSingleObject(state_->process, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(state_->process, &code);
    if (state_->reader.joinable()) state_->reader.join();
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->waited = true;
    state_->status.killed = state_->killRequested && code == kKilledCode;
    // A killed child reports -1 rather than the internal kill code.
    state_->status.code = state_->status.killed ? -1 : static_cast<int>(code);
    CloseHandle(state_->process);
    CloseHandle(state_->pipe);
    return state_->status;
}

#else  // POSIX

fs::path selfPath()
{
    // Resolves the /proc link to the running executable.
    return fs::read_symlink("/proc/self/exe");
}

std::vector<std::string> utf8Arguments(int argc, char** argv)
{
    // On POSIX the argument bytes are passed through as they are.
    return std::vector<std::string>(argv, argv + argc);
}

std::unique_ptr<Process> Process::start(const fs::path& program, const std::vector<std::string>& args,
                                        std::string& error)
{
    int fds[2];
    // Both ends are close-on-exec, so the child keeps only the copy that dup2 places on its
    // standard output, which does not carry the flag.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error = "pipe failed";
        return nullptr;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    // argv[0] is the program path. The strings live in `all` so that the char pointers stay valid
    // until posix_spawn returns.
    std::vector<std::string> all{program.string()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    // Flushes every stdio stream first, so output the parent has buffered is written before the
    // child starts writing to the shared streams.
    fflush(nullptr);
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Closing the parent's write end lets read return 0 when the child exits; otherwise the reader
    // would never stop.
    close(fds[1]);
    if (rc != 0) {
        error = "posix_spawn failed: " + std::to_string(rc);
        close(fds[0]);
        return nullptr;
    }
    auto state = std::make_unique<State>();
    state->pid = pid;
    state->pipe = fds[0];
    State* s = state.get();
    state->reader = std::thread([s] {
        char buffer[4096];
        for (;;) {
            const ssize_t got = read(s->pipe, buffer, sizeof buffer);
            // A read cut short by a signal is retried; 0 (end of output) or any other error ends
            // the loop.
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            s->append(buffer, static_cast<size_t>(got));
        }
        s->endOutput();
    });
    return std::unique_ptr<Process>(new Process(std::move(state)));
}

void Process::kill()
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (state_->waited) return;
    state_->killRequested = true;
    ::kill(state_->pid, SIGKILL);
}

ExitStatus Process::wait()
{
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        if (state_->waited) return state_->status;
    }
    int status = 0;
    // Retried while a signal interrupts waitpid.
    while (waitpid(state_->pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (state_->reader.joinable()) state_->reader.join();
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->waited = true;
    // Counts as killed only when the child died of SIGKILL and kill() asked for it; a SIGKILL from
    // elsewhere does not count.
    state_->status.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL && state_->killRequested;
    // A child ended by a signal has no exit code and gets -1.
    state_->status.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    close(state_->pipe);
    return state_->status;
}

#endif

Process::~Process()
{
    // Kills a child that is still running, then reaps it and joins the reader. After an earlier
    // wait, both calls return at once.
    kill();
    wait();
}

ChildRole::ChildRole(const std::string& name, ChildMain main)
{
    // Registering the same name again replaces the earlier function.
    roles()[name] = std::move(main);
}

std::unique_ptr<Process> startChild(const std::string& role, const std::vector<std::string>& args)
{
    // The child's command line is the flag, the role, then the role's own arguments.
    std::vector<std::string> all{kChildFlag, role};
    all.insert(all.end(), args.begin(), args.end());
    std::string error;
    auto process = Process::start(selfPath(), all, error);
    // A failed start is reported on standard error, and the null result goes back to the caller.
    if (!process) std::fprintf(stderr, "cannot start child %s: %s\n", role.c_str(), error.c_str());
    return process;
}

int runChild(const std::string& role, const std::vector<std::string>& args)
{
    auto process = startChild(role, args);
    if (!process) return -1;
    const ExitStatus status = process->wait();
    return status.killed ? -1 : status.code;
}

int runChildRole(int argc, char** argv, bool& isChild)
{
    // argc must be at least 3 before argv[1] is compared. For example, "prog --box-child writer x"
    // runs role "writer" with args {"x"}.
    isChild = argc >= 3 && std::string(argv[1]) == kChildFlag;
    if (!isChild) return -1;
    // Re-read as UTF-8; on Windows this comes from the wide command line, with the same order as
    // argv.
    std::vector<std::string> args = utf8Arguments(argc, argv);
    const std::string role = args[2];
    args.erase(args.begin(), args.begin() + 3);
    auto it = roles().find(role);
    if (it == roles().end()) {
        std::fprintf(stderr, "no child role %s\n", role.c_str());
        // 125 marks an unknown role name, as distinct from the codes the roles themselves return.
        return 125;
    }
    return it->second(args);
}

}  // namespace boxtest
