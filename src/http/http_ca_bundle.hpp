// The CA list compiled into the program (see http.cmake and http_ca_bundle.cmake).
#pragma once

#include <string_view>

namespace kestrin::http {

/// PEM text: Mozilla's CA root list as Debian's ca-certificates package ships it
/// (/usr/share/ca-certificates/mozilla/*.crt, in file name order), concatenated at build time; in a test
/// build, followed by the test CA (see KESTRIN_TEST_CA). Defined in a generated source.
std::string_view embedded_ca_bundle();

}  // namespace kestrin::http
