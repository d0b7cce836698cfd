#include "stopped_page.hpp"

namespace kestrin {

std::string stopped_page_html(std::string_view reason, std::string_view start_url) {
  // Both texts come from the shell itself (a fixed reason, the start page's address), never from a page.
  std::string html =
      "<!doctype html><html><head><meta charset=\"utf-8\">"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'\">"
      "<title>Kestrin DB</title><style>"
      "body{font:15px system-ui,sans-serif;margin:0;display:grid;place-items:center;height:100vh;"
      "background:#101418;color:#e8ecef}main{max-width:34em;text-align:center}"
      "a{display:inline-block;margin-top:1em;padding:.5em 1.4em;border-radius:6px;background:#2f6fed;"
      "color:#fff;text-decoration:none}</style></head><body><main class=\"page-stopped\">"
      "<h1>The workbench stopped</h1><p>The page stopped because ";
  html += reason;
  html += ". Work that was not saved is lost; the database is not affected.</p><a id=\"reload\" href=\"";
  html += start_url;
  html += "\">Reload</a></main></body></html>";
  return html;
}

}  // namespace kestrin
