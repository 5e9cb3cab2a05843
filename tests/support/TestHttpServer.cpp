/*
 * Runs the test HTTP server script under python3 as a child process, reads the "PORT <n>" line it
 * prints first, and keeps the write end of the child's standard input. All later exchange with the
 * server goes through files in the object's temporary folder. Tests drop reply bodies, update
 * files and WMS answers there, and Requests parses requests.log anew on each call. Stop closes the
 * input pipe and then reaps the child, killing it when it has not ended within 5 s.
 */
#include "tests/support/TestHttpServer.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Passed to posix_spawnp, so the child inherits this process's environment, including the no_proxy
// entries set just before spawning.
extern char** environ;

namespace Ostrolux::Test
{

namespace
{

// Bounds on the wait for the port line at start and on Stop's wait before SIGKILL.
constexpr int StartTimeoutMilliseconds = 20000;
constexpr int StopTimeoutMilliseconds = 5000;

using VClock = std::chrono::steady_clock;

// Clamped at 0 because poll waits forever on a negative timeout; a passed deadline gives an
// immediate poll instead.
int RemainingMilliseconds(VClock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - VClock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Loopback requests must not go to a proxy that the environment names.
void BypassProxiesForLoopback()
{
    for (const char* name : {"no_proxy", "NO_PROXY"})
    {
        const char* value = std::getenv(name);
        const std::string list = value != nullptr ? value : "";
        if (list.find("127.0.0.1") == std::string::npos)
            setenv(name, (list.empty() ? std::string() : list + ",").append("127.0.0.1,localhost").c_str(),
                   1);
    }
}

// ASCII-only lowering, so header names do not depend on the process locale that TestMain takes
// from the environment.
std::string ToLower(std::string text)
{
    for (char& c : text)
    {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

} // namespace

std::string VTestHttpRequest::Header(std::string_view name) const
{
    // Requests stores names lower-cased, so the lookup ignores the case of name.
    const auto found = Headers.find(ToLower(std::string(name)));
    return found == Headers.end() ? std::string() : found->second;
}

std::string TestPatternBytes(size_t count)
{
    std::string bytes(count, '\0');
    // The pattern repeats every 251 bytes: byte 250 is 250, byte 251 is 0 again.
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<char>(i % 251);
    return bytes;
}

VTestHttpServer::VTestHttpServer(const VTestHttpServerOptions& options)
{
    BypassProxiesForLoopback();
    int input[2] = {-1, -1};
    int output[2] = {-1, -1};
    // O_CLOEXEC keeps all four descriptors out of the child; the dup2 file actions give it only
    // the two ends it needs, as 0 and 1.
    if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0)
    {
        // Pid stays -1 and PortNumber 0, so IsRunning is false and Error holds this text.
        ErrorText = std::string("pipe: ") + std::strerror(errno);
        for (int fd : {input[0], input[1], output[0], output[1]})
        {
            if (fd >= 0)
                close(fd);
        }
        return;
    }

    const std::string script = OSTROLUX_TEST_HTTP_SERVER_SCRIPT;
    const std::string log = Folder.PathOf("requests.log");
    const std::string files = Folder.PathOf("files");
    mkdir(files.c_str(), 0700);
    std::vector<std::string> arguments = {"python3", script, "--log",           log,
                                          "--files", files,  "--update-folder", Folder.Path()};
    if (!options.MapServerConfig.empty())
    {
        arguments.push_back("--mapserv-config");
        arguments.push_back(options.MapServerConfig);
    }
    std::vector<char*> argv;
    // argv points into the strings of arguments, which must stay alive until posix_spawnp returns.
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard error is left inherited, so its messages appear in the test output.
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, "python3", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Closing the child's ends here means read on output[0] returns 0 once the child exits, which
    // the loop below reports.
    close(input[0]);
    close(output[1]);
    // posix_spawnp returns the error number rather than setting errno.
    if (spawned != 0)
    {
        ErrorText = std::string("python3 could not be started: ") + std::strerror(spawned);
        close(input[1]);
        close(output[0]);
        return;
    }
    Pid = pid;
    InputPipe = input[1];

    // The first line names the port.
    std::string line;
    const auto deadline = VClock::now() + std::chrono::milliseconds(StartTimeoutMilliseconds);
    // Collects output until a newline arrives; anything read after it is ignored.
    while (line.find('\n') == std::string::npos)
    {
        pollfd fd = {output[0], POLLIN, 0};
        const int ready = poll(&fd, 1, RemainingMilliseconds(deadline));
        // An interrupted poll retries with the remaining time recomputed from the same deadline.
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
        {
            ErrorText = "the server did not report its port in time";
            break;
        }
        char buffer[256];
        const ssize_t n = read(output[0], buffer, sizeof buffer);
        if (n <= 0)
        {
            ErrorText = "the server ended before it reported its port (see its messages above)";
            break;
        }
        line.append(buffer, static_cast<size_t>(n));
    }
    close(output[0]);
    if (ErrorText.empty())
    {
        // E.g. "PORT 40123\n" gives 40123, since atoi stops at the newline; any other first line
        // leaves PortNumber 0.
        if (line.rfind("PORT ", 0) == 0)
            PortNumber = std::atoi(line.c_str() + 5);
        if (PortNumber <= 0)
            ErrorText = "the server wrote no port: " + line;
    }
    // Covers a timeout, an early exit and a bad port alike; Stop reaps the child so a failed start
    // leaves no process behind.
    if (PortNumber <= 0)
    {
        PortNumber = 0;
        Stop();
    }
}

VTestHttpServer::~VTestHttpServer()
{
    Stop();
}

std::string VTestHttpServer::BaseUrl() const
{
    return "http://127.0.0.1:" + std::to_string(PortNumber);
}

std::string VTestHttpServer::Url(std::string_view path) const
{
    return BaseUrl() + std::string(path);
}

std::wstring VTestHttpServer::WideUrl(std::string_view path) const
{
    const std::string url = Url(path);
    // Each char becomes one wchar_t, which keeps an ASCII URL unchanged.
    return std::wstring(url.begin(), url.end());
}

void VTestHttpServer::PutWmsDocument(std::string_view name, std::string_view bytes) const
{
    std::ofstream file(Folder.PathOf("files/" + std::string(name) + ".xml"),
                       std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void VTestHttpServer::PutWmsTile(std::string_view name, std::string_view bytes) const
{
    // Written aside and renamed, so that a request meanwhile reads the old answer or the new one.
    const std::string path = Folder.PathOf("files/" + std::string(name) + ".getmap");
    {
        std::ofstream file(path + ".new", std::ios::binary | std::ios::trunc);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    // The rename replaces the target in one step, so a reader never sees a half-written tile.
    std::rename((path + ".new").c_str(), path.c_str());
}

std::vector<VTestHttpRequest> VTestHttpServer::Requests() const
{
    std::vector<VTestHttpRequest> requests;
    // A missing log yields an empty list.
    std::ifstream log(Folder.PathOf("requests.log"));
    std::string line;
    while (std::getline(log, line))
    {
        VTestHttpRequest request;
        std::istringstream fields(line);
        std::string field;
        // Each log line is the path, then tab-separated "Name: value" fields; fields without ": "
        // are skipped, and a repeated name keeps its last value.
        std::getline(fields, request.Path, '\t');
        while (std::getline(fields, field, '\t'))
        {
            const size_t colon = field.find(": ");
            if (colon != std::string::npos)
                request.Headers[ToLower(field.substr(0, colon))] = field.substr(colon + 2);
        }
        requests.push_back(std::move(request));
    }
    return requests;
}

std::vector<std::string> VTestHttpServer::RequestPaths() const
{
    std::vector<std::string> paths;
    for (const VTestHttpRequest& request : Requests())
        paths.push_back(request.Path);
    return paths;
}

void VTestHttpServer::SetUpdateReply(std::string_view body) const
{
    // Removes the never-ending marker, then writes the body aside and renames it, so a concurrent
    // request never sees a partial reply.
    std::remove(Folder.PathOf("update-never-ends").c_str());
    Folder.WriteFile("update-reply.tmp", body);
    std::rename(Folder.PathOf("update-reply.tmp").c_str(), Folder.PathOf("update-reply").c_str());
}

void VTestHttpServer::PutUpdateFile(const std::string& path, std::string_view bytes) const
{
    const std::string name = "update-files/" + path;
    // E.g. "a/b.bin" first creates update-files/a.
    std::filesystem::create_directories(std::filesystem::path(Folder.PathOf(name)).parent_path());
    Folder.WriteFile(name, bytes);
}

void VTestHttpServer::SetUpdateReplyNeverEnding() const
{
    // Removes any set reply before creating the marker file.
    std::remove(Folder.PathOf("update-reply").c_str());
    Folder.WriteFile("update-never-ends", "");
}

bool VTestHttpServer::WaitForRequests(size_t count, int timeoutMilliseconds) const
{
    const auto deadline = VClock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    for (;;)
    {
        // Reparses the whole log on each pass, every 5 ms.
        if (Requests().size() >= count)
            return true;
        if (VClock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void VTestHttpServer::Stop()
{
    // Closing the server's standard input comes first and is reset to -1, so a second call skips
    // it.
    if (InputPipe >= 0)
    {
        close(InputPipe);
        InputPipe = -1;
    }
    // Pid is at most 0 when the child never started or has already been reaped.
    if (Pid <= 0)
        return;
    const auto deadline = VClock::now() + std::chrono::milliseconds(StopTimeoutMilliseconds);
    int status = 0;
    for (;;)
    {
        const pid_t done = waitpid(Pid, &status, WNOHANG);
        // ECHILD or any other error besides EINTR ends the wait without a kill.
        if (done == Pid || (done < 0 && errno != EINTR))
            break;
        if (VClock::now() >= deadline)
        {
            // The blocking waitpid after SIGKILL reaps the child, so no zombie remains.
            kill(Pid, SIGKILL);
            while (waitpid(Pid, &status, 0) < 0 && errno == EINTR)
            {
            }
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Pid = -1;
}

} // namespace Ostrolux::Test
