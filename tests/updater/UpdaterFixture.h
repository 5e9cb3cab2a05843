#pragma once

// What the install engine's tests share: a window process that hands a description over the
// channel (written frame by frame on a thread of its own, so the description may be malformed on
// purpose), and a fixture with the engine under fake window callbacks, an install folder, a program
// folder holding "Kestrune.exe", a private work-folder root ($TMPDIR), the loopback HTTP server, a
// message-box recorder, a message-bus listener and the updater's log.

#include "foundation/hash/Sha256.h"
#include "foundation/text/Encoding.h"
#include "platform/MessageBus.h"
#include "platform/NamedPipe.h"
#include "tests/support/Hex.h"
#include "tests/support/ScopedRuntimeFolder.h"
#include "tests/support/ScopedVariable.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestHttpServer.h"
#include "tests/support/qt/MessageBoxRecorder.h"
#include "toolkit/application/SynchronizationContextHost.h"
#include "updater/Updater.h"
#include "updater/Utilities.h"

#include <QTest>
#include <QTimer>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace Ostrolux::Test
{

// One file entry of a description.
struct VDescribedFile
{
    std::wstring Url;
    std::wstring Path;
    int64_t Size = 0;
    std::wstring Sha256;
};

// An update description as the window process writes it.
struct VDescription
{
    std::wstring Hello = L"HELLO";
    bool InstallOnly = false;
    bool UpdaterOnly = false;
    std::wstring Title = L"Ostrolux 64-bit";
    std::wstring InstallFolder;
    std::wstring ProductName = L"Ostrolux";
    std::vector<VDescribedFile> Files;
    // The count sent; the number of files when not set.
    std::optional<int32_t> Count;
    // Not sent when not set.
    std::optional<std::wstring> Goodbye = L"GOODBYE";
    // Only the first frames are sent when set.
    std::optional<size_t> FrameLimit;
};

// The window process's side: opens the server end at once, writes the frames on a thread of its own
// and closes its end. (A description of no frames at all sends an integer, which no reader takes for
// the opening word, so that the reader has connected before the end closes.) The destructor joins
// the thread.
class VDescriptionWriter
{
public:
    explicit VDescriptionWriter(const VDescription& description)
        : Server(std::make_unique<Platform::VNamedPipeServer>(Platform::UpdatePipeName))
    {
        Opened = Server->Open();
        if (Opened)
            Thread = std::thread([this, description] { Write(description); });
    }
    ~VDescriptionWriter()
    {
        if (Thread.joinable())
            Thread.join();
    }
    VDescriptionWriter(const VDescriptionWriter&) = delete;
    VDescriptionWriter& operator=(const VDescriptionWriter&) = delete;

    bool Opened = false;

private:
    void Write(const VDescription& d)
    {
        std::vector<std::function<bool()>> frames;
        const auto text = [this](const std::wstring& value) { return Server->WriteString(ToUtf16(value)); };
        frames.push_back([=] { return text(d.Hello); });
        frames.push_back([=, this] { return Server->WriteBool(d.InstallOnly); });
        frames.push_back([=, this] { return Server->WriteBool(d.UpdaterOnly); });
        frames.push_back([=] { return text(d.Title); });
        frames.push_back([=] { return text(d.InstallFolder); });
        frames.push_back([=] { return text(d.ProductName); });
        frames.push_back(
            [=, this] { return Server->WriteInt32(d.Count.value_or(static_cast<int32_t>(d.Files.size()))); });
        for (const VDescribedFile& file : d.Files)
        {
            frames.push_back([=] { return text(file.Url); });
            frames.push_back([=] { return text(file.Path); });
            frames.push_back([=, this] { return Server->WriteInt64(file.Size); });
            frames.push_back([=] { return text(file.Sha256); });
        }
        if (d.Goodbye)
            frames.push_back([=] { return text(*d.Goodbye); });
        const size_t count = std::min(frames.size(), d.FrameLimit.value_or(frames.size()));
        if (count == 0)
            Server->WriteInt32(0);
        for (size_t i = 0; i < count && frames[i](); ++i)
        {
        }
        Server.reset();
    }

    std::unique_ptr<Platform::VNamedPipeServer> Server;
    std::thread Thread;
};

// The SHA-256 of the bytes as lower-case hexadecimal text.
inline std::wstring Sha256Text(const std::string& bytes)
{
    return Ostrolux::Utf8ToWide(ToHex(Ostrolux::Sha256(bytes.data(), bytes.size())));
}

// "/bytes/<hex>" of the test server: a body of exactly these bytes.
inline std::string BytesPath(const std::string& bytes)
{
    return "/bytes/" + ToHex(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

inline mode_t ModeOf(const std::string& path)
{
    struct stat status = {};
    stat(path.c_str(), &status);
    return status.st_mode & 07777;
}

// A message heard on the bus.
struct VHeardMessage
{
    std::string Name;
    uint64_t WParam;
    int64_t LParam;
    bool operator==(const VHeardMessage&) const = default;
};

class UpdaterFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Server.IsRunning()) << Server.Error();
        for (const char* folder : {"tmp", "install", "program"})
            std::filesystem::create_directories(Root.PathOf(folder));
        Root.WriteFile("program/Kestrune.exe", "old updater");
        chmod(Root.PathOf("program/Kestrune.exe").c_str(), 0755);
        SetProgramPath(Root.WidePathOf("program/Kestrune.exe"));
        Temp = std::make_unique<VScopedVariable>("TMPDIR", Root.PathOf("tmp"));
    }
    void TearDown() override
    {
        Engine.reset();
        SetProgramPath(std::wstring());
        Temp.reset();
    }

    // A description of the files into the install folder.
    VDescription Describe(std::vector<VDescribedFile> files) const
    {
        VDescription description;
        description.InstallFolder = Root.WidePathOf("install");
        description.Files = std::move(files);
        return description;
    }
    // A file entry whose server answer is exactly the bytes, with their digest.
    VDescribedFile Served(const std::wstring& path, const std::string& bytes, bool withDigest = true) const
    {
        return {Server.WideUrl(BytesPath(bytes)), path, static_cast<int64_t>(bytes.size()),
                withDigest ? Sha256Text(bytes) : std::wstring()};
    }

    void Listen()
    {
        if (!Listener)
            Listener = std::make_unique<Platform::VMessageBusListener>(
                [this](const std::string& name, uint64_t wParam, int64_t lParam)
                {
                    std::lock_guard<std::mutex> lock(HeardLock);
                    Heard.push_back({name, wParam, lParam});
                    HeardArrived.notify_all();
                });
    }

    void MakeEngine()
    {
        Listen();
        Engine = std::make_unique<VUpdater>(
            [this]
            {
                ++Changes;
                std::wstring heading, detail;
                Engine->GetStatusTexts(heading, detail);
                if (Details.empty() || Details.back() != detail)
                {
                    Details.push_back(detail);
                    if (OnDetail)
                        OnDetail(detail);
                }
                int64_t position = 0, maximum = 0;
                Engine->GetProgress(position, maximum);
                if (Progress.empty() || Progress.back() != std::make_pair(position, maximum))
                    Progress.emplace_back(position, maximum);
            },
            [this]
            {
                ++ContinueRequests;
                // The window's posted message: the next step runs from the event loop.
                if (AutoContinue)
                    QTimer::singleShot(0,
                                       [this]
                                       {
                                           if (Engine)
                                               Engine->OnContinue();
                                       });
            });
    }

    // Hands the description over, starts the engine and waits until it has finished or failed.
    void Run(const VDescription& description)
    {
        VDescriptionWriter writer(description);
        ASSERT_TRUE(writer.Opened);
        MakeEngine();
        Engine->Start();
        WaitUntilSettled();
    }
    void WaitUntilSettled()
    {
        EXPECT_TRUE(QTest::qWaitFor(
            [this] {
                return Engine->GetState() == VUpdaterState::Complete ||
                       Engine->GetState() == VUpdaterState::Error;
            },
            30000));
    }

    std::wstring Detail() const
    {
        std::wstring heading, detail;
        Engine->GetStatusTexts(heading, detail);
        return detail;
    }
    std::wstring Heading() const
    {
        std::wstring heading, detail;
        Engine->GetStatusTexts(heading, detail);
        return heading;
    }

    // The updater's log as text.
    std::wstring LogText() const
    {
        const std::string bytes = Root.ReadFile("program/kestrune-log.txt");
        return bytes.size() < 2 ? std::wstring() : Ostrolux::FromUtf16Le(bytes.substr(2));
    }
    // The message of the log's last entry.
    std::wstring LastLogEntry() const
    {
        std::wstring log = LogText();
        while (!log.empty() && (log.back() == L'\r' || log.back() == L'\n'))
            log.pop_back();
        const size_t start = log.rfind(L"\r\n");
        const std::wstring entry = start == std::wstring::npos ? log : log.substr(start + 2);
        const size_t colon = entry.find(L": ");
        return colon == std::wstring::npos ? entry : entry.substr(colon + 2);
    }

    // The messages broadcast so far: a message of the test's own is sent and waited for, so that
    // everything sent before it has arrived.
    std::vector<VHeardMessage> HeardMessages()
    {
        Listen();
        Platform::BroadcastMessage("Kestrune_test_sentinel", 7, 7);
        std::unique_lock<std::mutex> lock(HeardLock);
        HeardArrived.wait_for(lock, std::chrono::seconds(10),
                              [this]
                              { return !Heard.empty() && Heard.back().Name == "Kestrune_test_sentinel"; });
        std::vector<VHeardMessage> messages = Heard;
        if (!messages.empty() && messages.back().Name == "Kestrune_test_sentinel")
            messages.pop_back();
        Heard.clear();
        return messages;
    }

    VScopedRuntimeFolder Runtime;
    VTempFolder Root;
    VTestHttpServer Server;
    Ostrolux::VSynchronizationContextHost Host;
    VMessageBoxRecorder Boxes{Ostrolux::IDOK};
    std::mutex HeardLock;
    std::condition_variable HeardArrived;
    std::vector<VHeardMessage> Heard;
    // Opened with the first engine (or the first look at what was heard): until then the test process
    // has no thread of its own and may fork children that run code of the program.
    std::unique_ptr<Platform::VMessageBusListener> Listener;
    std::unique_ptr<VScopedVariable> Temp;

    std::unique_ptr<VUpdater> Engine;
    bool AutoContinue = true;
    int Changes = 0;
    int ContinueRequests = 0;
    std::vector<std::wstring> Details;
    // Called when the engine shows a new detail text (the test may change the disk there).
    std::function<void(const std::wstring& detail)> OnDetail;
    std::vector<std::pair<int64_t, int64_t>> Progress;
};

} // namespace Ostrolux::Test
