#pragma once

// The loopback HTTP server of the tests: tests/support/TestHttpServer.py run by python3, listening
// on 127.0.0.1 on a port the system chooses, for the lifetime of the object (and at most ten
// minutes). Its paths serve fixed bodies, statuses, redirects, slow bodies, stalls, a fake WMS server's
// documents, MapServer's mapserv and the update server's answer (the script lists them); every
// request is logged with its headers before it is answered.
//
//     Ostrolux::Test::VTestHttpServer server;
//     ASSERT_TRUE(server.IsRunning()) << server.Error();
//     VAsyncDownload download(server.WideUrl("/pattern/70000"), ...);
//     ASSERT_TRUE(server.WaitForRequests(1, 5000));
//     EXPECT_EQ(server.Requests()[0].Path, "/pattern/70000");

#include "tests/support/TempFolder.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace Ostrolux::Test
{

// One logged request.
struct VTestHttpRequest
{
    // The path with its query, as the client sent it.
    std::string Path;
    // The request's headers by lower-case name.
    std::map<std::string, std::string> Headers;

    // The header's value, "" when it was not sent.
    std::string Header(std::string_view name) const;
};

// n bytes of the server's test pattern: byte i is i % 251.
std::string TestPatternBytes(size_t count);

// A body that trickles: 1 MiB announced, then one pattern byte every 500 ms until the server stops.
inline constexpr char TricklePath[] = "/slow/1048576?chunks=1048576&delay=500";

struct VTestHttpServerOptions
{
    // A MapServer configuration file: when given, /mapserv runs mapserv with it.
    std::string MapServerConfig;
};

class VTestHttpServer
{
public:
    // Starts the server and waits until it listens (at most 20 s). Loopback requests of this
    // process bypass any proxy named in the environment.
    explicit VTestHttpServer(const VTestHttpServerOptions& options = {});
    // Stop().
    ~VTestHttpServer();
    VTestHttpServer(const VTestHttpServer&) = delete;
    VTestHttpServer& operator=(const VTestHttpServer&) = delete;

    // The server started and has not been stopped.
    bool IsRunning() const { return PortNumber != 0 && Pid > 0; }
    // Why the server did not start.
    const std::string& Error() const { return ErrorText; }

    int Port() const { return PortNumber; }
    // "http://127.0.0.1:<port>".
    std::string BaseUrl() const;
    // The base URL followed by the path ("/pattern/10"), narrow and wide.
    std::string Url(std::string_view path) const;
    std::wstring WideUrl(std::string_view path) const;

    // Writes a document of the fake WMS server: /wms/<name>?request=GetCapabilities answers it.
    // The name is letters, digits, '_', '-' and '.' (not first).
    void PutWmsDocument(std::string_view name, std::string_view bytes) const;
    // Makes /wms/<name>?request=GetMap answer these bytes (status 200) from now on; without them it
    // answers a framed PNG in a colour of the bbox.
    void PutWmsTile(std::string_view name, std::string_view bytes) const;

    // The requests logged so far, in order.
    std::vector<VTestHttpRequest> Requests() const;
    std::vector<std::string> RequestPaths() const;
    // Waits until at least count requests are logged; false when the time ran out first.
    bool WaitForRequests(size_t count, int timeoutMilliseconds) const;

    // The update server: "/update.php" answers 200 with this body from now on (404 until a reply is
    // set).
    void SetUpdateReply(std::string_view body) const;
    // From now on "/update.php" answers with an endless body, 16 blanks a second, so that a client
    // waits without ever getting the whole reply (and without stalling).
    void SetUpdateReplyNeverEnding() const;
    // "/update/<path>" answers these bytes from now on; "/update/update.php" is the update reply, so
    // Url("/update/") serves as an update server whose manifest names files below it. path is
    // relative, with "/" between its pieces.
    void PutUpdateFile(const std::string& path, std::string_view bytes) const;

    // Ends the server (stalled answers are cut off) and waits for it; stops it by force when it
    // does not end within 5 s. A second call does nothing.
    void Stop();

private:
    VTempFolder Folder;
    pid_t Pid = -1;
    int InputPipe = -1; // our end of the server's standard input
    int PortNumber = 0;
    std::string ErrorText;
};

} // namespace Ostrolux::Test
