// Small text helpers of the native HTTP client: ASCII case, HTTP tokens and field values.
#pragma once

#include <string>
#include <string_view>

namespace kestrin::http {

/// ASCII lower case; other bytes unchanged.
std::string ascii_lower(std::string_view text);

/// Equal without regard to ASCII letter case.
bool iequals(std::string_view a, std::string_view b);

/// An RFC 9110 token (a header name): one or more of ALPHA, DIGIT and !#$%&'*+-.^_`|~.
bool is_token(std::string_view text);

/// A request header value that HTTP allows: no control character other than tab (so no CR, LF, NUL)
/// and no DEL. Bytes 0x80-0xFF (obs-text, e.g. UTF-8) are allowed and sent as they are.
bool is_valid_request_header_value(std::string_view value);

/// A reply header value that is kept: only tab and 0x20-0x7E.
bool is_visible_ascii_value(std::string_view value);

/// Without leading and trailing spaces and tabs.
std::string_view trim_ows(std::string_view text);

/// decode_utf8_lossy for a buffer the caller gives up: valid UTF-8 (the usual body) is returned without
/// a copy, so a large reply is not held twice.
std::string decode_utf8_lossy_owned(std::string bytes);

}  // namespace kestrin::http
