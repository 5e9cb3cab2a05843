#pragma once

// The application context of a test: a user of its own (tests/support/UserFolders.h), then the
// context with its catalogue opened and prepared as at start-up, so that GetApplicationContext works
// and the catalogue, logs and settings land in the test user's folders. Both go when the object goes,
// the context first.
//
//     Ostrolux::Test::VTestApplicationContext app;
//     TMainForm form;                           // reads GetApplicationContext()
//     app.Context().Db->GetLocations();

#include "app/ApplicationContext.h"
#include "tests/support/UserFolders.h"

#include <memory>
#include <string>

namespace Ostrolux::Test
{

// The text of every log file in the context's log folder (VApplicationContext::LogFolder), in the
// order of their names (one file a day); "" when there is none. Read it once the log has stopped.
std::string ReadLogFiles();
// The number of log entries whose text starts with start (UTF-8).
size_t CountLogEntriesStartingWith(const std::string& logText, const std::string& start);

class VTestApplicationContext
{
public:
    // Fails the running test when the catalogue cannot be prepared.
    VTestApplicationContext();
    ~VTestApplicationContext();
    VTestApplicationContext(const VTestApplicationContext&) = delete;
    VTestApplicationContext& operator=(const VTestApplicationContext&) = delete;

    VApplicationContext& Context() { return *ContextObject; }
    const VTestUserFolders& User() const { return Folders; }

private:
    VTestUserFolders Folders;
    std::unique_ptr<VApplicationContext> ContextObject;
};

} // namespace Ostrolux::Test
