#pragma once

// The texts of the update list window, made without a window: the description of an update item
// (label mark-up), the "Size" column, and the line that tells why nothing is listed.

#include "toolkit/label/MarkupText.h"

#include <string>
#include <vector>

class VUpdateInfo;

// The mark-up shown in the details pane for the item, by its Type:
//   0           "Update <name> to the latest version.[br/]This must be installed before any further
//               updates can be applied."
//   2, 3, 6, 7  "Update <name> to the latest version." and, with an installed version,
//               "[br/]Currently installed version is <version, four components at most>."
//   4, 8        "Install a new version of Quorvane." / "... of Ostrolux."
//   others      nothing
// followed by "[br/][link=\"RELEASENOTES\"]View the release notes.[/]" when the item has release
// notes. DisplayName comes from the server's manifest and is escaped, so it always shows as written.
std::wstring DescribeUpdate(const VUpdateInfo& item);

// The item's TotalSize as "<n> MB" from 4 MiB + 1 byte on, else "<n> KB" (truncated).
std::wstring SizeText(const VUpdateInfo& item);

// The mark-up of a finished check that lists nothing: "Software is up-to-date." for state 0, else the
// state's text (named after productName, or "Quorvane Software application" when it is empty)
// followed by the line asking the user to write to the support address.
std::wstring ServerStateText(int serverState, const std::wstring& productName);

// The box that lists the server's error messages, each escaped, as bullets.
Ostrolux::VMarkupText ServerErrorsMarkup(const std::vector<std::wstring>& messages);
