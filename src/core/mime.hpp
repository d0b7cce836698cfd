// MIME types of the embedded interface files, as the web view needs them.
#pragma once

#include <string>
#include <string_view>

namespace kestrin {

/// The MIME type of a file: from the extension of its name (letter case ignored) when it is a known one,
/// otherwise sniffed from the contents. Always a bare type without parameters ("text/javascript", never
/// "text/javascript; charset=utf-8"): the web view's URI-scheme response takes the value as the MIME type
/// itself, and every text file of the built interface is UTF-8, which is also what HTML assumes for module
/// scripts and style sheets loaded from a UTF-8 page.
std::string mime_type_for(std::string_view file_name, std::string_view contents);

/// The sniffing step alone: HTML, PNG, GIF, JPEG, WebP, JSON, plain UTF-8 text, else
/// "application/octet-stream".
std::string sniff_mime_type(std::string_view contents);

}  // namespace kestrin
