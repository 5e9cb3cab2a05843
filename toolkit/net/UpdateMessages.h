#pragma once

// What the main program and the updater say to each other and show alike: the four registered
// update messages (broadcast on the message bus, platform/MessageBus.h), the text of an update
// kind, a byte size and a remaining time.

#include <cstdint>
#include <string>

namespace Ostrolux
{

// The update kinds carried in the LParam of the two updates-available messages.
enum UpdateType : int32_t
{
    UpdateTypeUpdater = 0,
    UpdateTypeQuorvaneUpdate = 2,
    UpdateTypeQuorvaneHelpFile = 3,
    UpdateTypeQuorvaneNewVersion = 4,
    UpdateTypeOstroluxUpdate = 6,
    UpdateTypeOstroluxHelpFile = 7,
    UpdateTypeOstroluxNewVersion = 8,
    UpdateTypeNone = 9,
};

// The message names.
inline constexpr char QuorvaneUpdatesAvailableName[] = "Quorvane_updates_available";
inline constexpr char OstroluxUpdatesAvailableName[] = "Ostrolux_updates_available";
inline constexpr char QuorvaneRecheckForUpdatesName[] = "Quorvane_recheck_for_updates";
inline constexpr char OstroluxRecheckForUpdatesName[] = "Ostrolux_recheck_for_updates";

// The registered ids of the four messages, registered at the first call and cached; a failed
// registration gives 0 and is tried again at the next call.
uint32_t GetQuorvaneUpdatesAvailableMessage();
uint32_t GetOstroluxUpdatesAvailableMessage();
uint32_t GetQuorvaneRecheckForUpdatesMessage();
uint32_t GetOstroluxRecheckForUpdatesMessage();

// "Update", "Help file update", "New version", "None"; empty for a code that is no update kind.
std::wstring UpdateTypeText(int code);

// "0 bytes", "1024 bytes", "1.5 KB", "1024 KB", "2 GB": the count with up to two decimals in the
// largest unit that it exceeds (strictly), with the user's decimal separator. The count is taken in
// single precision before the tests, so 2^30 + 1 bytes still give "1024 MB".
std::wstring FormatByteSize(int bytes);
// The same with the tests made on the exact count, as the updater shows it: 2^30 + 1 bytes give
// "1 GB".
std::wstring FormatByteSizeExact(int64_t bytes);

// "Unknown time", "Less than 10 seconds" .. "Less than a minute", "60 seconds", "1 minute",
// "24 hours", "2 days".
std::wstring FormatTimeRemaining(int seconds);

} // namespace Ostrolux
