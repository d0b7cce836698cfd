// MIME types: by extension for the known ones, by contents for the rest.
#include <string>

#include <gtest/gtest.h>

#include "mime.hpp"

namespace kestrin {
namespace {

// One case: the name passed to mime_type_for, the contents, and the type expected back.
struct MimeCase {
  std::string name;
  std::string contents;
  std::string expected;
};

// gtest prints each parameter with this, so a failing case shows its name and size rather than raw
// contents that may be binary.
void PrintTo(const MimeCase& c, std::ostream* os) { *os << c.name << " (" << c.contents.size() << " bytes)"; }

class MimeType : public testing::TestWithParam<MimeCase> {};

TEST_P(MimeType, IsAsExpected) {
  const auto& c = GetParam();
  EXPECT_EQ(mime_type_for(c.name, c.contents), c.expected);
}

// Sixteen bytes including NULs, so the length is given explicitly; constructing from the literal
// alone would stop at the first "\0". Its start matches the image/png entry of kMagic in mime.cpp.
const std::string kPng("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);

// A known extension decides alone: "/privacy.txt" holding PNG bytes stays text/plain, and
// "/index.js.map" uses only the part after the last dot, "map".
INSTANTIATE_TEST_SUITE_P(
    ByExtension, MimeType,
    testing::Values(
        // The extension wins over contents that say otherwise.
        MimeCase{"/index.html", "plain words", "text/html"}, MimeCase{"/old.htm", "", "text/html"},
        MimeCase{"/assets/index-x.js", "<html>", "text/javascript"}, MimeCase{"/m.mjs", "", "text/javascript"},
        MimeCase{"/s.css", "", "text/css"}, MimeCase{"/logo.svg", "", "image/svg+xml"},
        MimeCase{"/d.json", "", "application/json"}, MimeCase{"/index.js.map", "", "application/json"},
        MimeCase{"/i.png", "", "image/png"}, MimeCase{"/i.jpg", "", "image/jpeg"},
        MimeCase{"/i.jpeg", "", "image/jpeg"}, MimeCase{"/i.gif", "", "image/gif"},
        MimeCase{"/i.webp", "", "image/webp"}, MimeCase{"/favicon.ico", "", "image/x-icon"},
        MimeCase{"/f.woff", "", "font/woff"}, MimeCase{"/f.woff2", "", "font/woff2"},
        MimeCase{"/privacy.txt", kPng, "text/plain"}, MimeCase{"/m.wasm", "", "application/wasm"},
        // Letter case of the extension does not matter.
        MimeCase{"/SHOT.PNG", "", "image/png"}, MimeCase{"/Page.Html", "", "text/html"}));

// "<htmlx>" and "<html" fail starts_with_tag, since nothing or a non-blank follows the tag, and
// fall through to text. "RIFF…WAVE" lacks "WEBP" at bytes 8 to 11. The lone \xE9 in "caf\xE9" is
// invalid UTF-8 before the window's end, so it counts as binary. 1444 letters plus a two-byte
// character put the second byte past the 1445-byte window, so the cut sequence still counts as
// text. "/trailing." has an empty extension and is sniffed.
INSTANTIATE_TEST_SUITE_P(
    BySniffing, MimeType,
    testing::Values(
        MimeCase{"/page", "<!DOCTYPE html><title>x</title>", "text/html"},
        MimeCase{"/page", "\xEF\xBB\xBF \n\t<!doctype HTML>", "text/html"},
        MimeCase{"/page", "<html lang=\"en\">", "text/html"}, MimeCase{"/page", "<HTML>", "text/html"},
        MimeCase{"/page", "<htmlx>", "text/plain"}, MimeCase{"/page", "<html", "text/plain"},
        MimeCase{"/shot", kPng, "image/png"}, MimeCase{"/anim", "GIF89a\x01\x00", "image/gif"},
        MimeCase{"/anim", "GIF87a", "image/gif"}, MimeCase{"/photo", "\xFF\xD8\xFF\xE0\x00\x10JFIF", "image/jpeg"},
        MimeCase{"/pic", std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), "image/webp"},
        MimeCase{"/wave", std::string("RIFF\x10\0\0\0WAVEfmt ", 16), "application/octet-stream"},
        MimeCase{"/module", std::string("\0asm\x01\0\0\0", 8), "application/wasm"},
        MimeCase{"/data", " {\"a\": [1, 2]}\n", "application/json"}, MimeCase{"/list", "[1, \"two\"]", "application/json"},
        MimeCase{"/broken", "{\"a\": ", "text/plain"}, MimeCase{"/notes", "[x] done", "text/plain"},
        MimeCase{"/README", "Just some words.\nÄ second line.\n", "text/plain"}, MimeCase{"/empty", "", "text/plain"},
        MimeCase{"/blob", std::string("\x00\x01\x02", 3), "application/octet-stream"},
        MimeCase{"/latin1", "caf\xE9 au lait", "application/octet-stream"},
        // Text whose last character is cut off by the sniffing window is still text.
        MimeCase{"/long", std::string(1444, 'a') + "\xC3\xA9", "text/plain"},
        // Names whose extension is unknown or missing.
        MimeCase{"/release.dmg", std::string("\x78\x01\x00\x10", 4), "application/octet-stream"},
        MimeCase{"/.DS_Store", std::string("\0\0\0\1Bud1", 8), "application/octet-stream"},
        MimeCase{"/v1.2/notes", "plain", "text/plain"}, MimeCase{"/trailing.", "<!doctype html>", "text/html"}));

}  // namespace
}  // namespace kestrin
