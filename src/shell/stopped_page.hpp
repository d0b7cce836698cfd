// What the window shows when its page stopped (its web process ended) instead of a blank window.
#pragma once

#include <string>
#include <string_view>

namespace kestrin {

/// A self-contained page (no script, no loads) that says the page stopped and why (`reason`, plain
/// words such as "its process crashed"), with a link "Reload" to `start_url`.
std::string stopped_page_html(std::string_view reason, std::string_view start_url);

}  // namespace kestrin
