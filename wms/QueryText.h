#pragma once

// Texts of WMS request URLs: joining a query to a server URL that may already carry one, and values
// made safe for a query.

#include <string>
#include <string_view>

namespace Ostrolux
{

// url + "?" + query, or url + "&" + query when the URL already holds a "?" (also when it ends with one).
std::wstring AppendQuery(const std::wstring& url, const std::wstring& query);

// The value with every character but letters, digits and - . _ ~ ! $ ' ( ) * , ; : @ / written as
// percent-encoded UTF-8 bytes ("A&B" gives "A%26B", a blank "%20"), so that it cannot end its key or
// add keys of its own.
std::wstring EncodeQueryValue(std::wstring_view value);

} // namespace Ostrolux
