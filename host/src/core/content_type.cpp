/*
 * Picks a MIME type for a served file from its path and its first bytes. An "svg" extension wins
 * outright. Otherwise the body is sniffed for a PNG signature, an XML declaration and HTML-like
 * openings, in that order. Failing all of these, a small extension table decides, defaulting to
 * text/html.
 */
#include "content_type.h"

namespace veltrane {
namespace {

// Lowers ASCII letters only, independent of the locale.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// `lowered` is already in lower case.
bool equals_ignoring_case(std::string_view text, std::string_view lowered) {
  if (text.size() != lowered.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lowered[i]) return false;
  }
  return true;
}

// Only the final path component counts, so "a.d/readme" has no extension, while "x.TAR.GZ" gives
// "gz".
std::string extension_of(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view name = path.substr(slash == std::string_view::npos ? 0 : slash + 1);
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string() : lower(name.substr(dot + 1));
}

std::string by_extension(const std::string& extension) {
  if (extension == "css") return "text/css";
  if (extension == "js") return "text/javascript";
  if (extension == "html") return "text/html";
  if (extension == "svg") return "image/svg+xml";
  if (extension == "json") return "application/json";
  if (extension == "txt") return "text/plain";
  // Unknown and missing extensions are served as HTML.
  return "text/html";
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Whether `body` starts (after white space) with a comment or an HTML tag that opens a
// document: the tag's name, case-insensitive, followed by a space or ">".
bool starts_like_html(std::string_view body) {
  std::size_t i = 0;
  while (i < body.size() && is_space(body[i])) ++i;
  static constexpr std::string_view kOpenings[] = {
      "<!doctype html", "<html", "<head",  "<script", "<iframe", "<h1",   "<div", "<font",
      "<table",         "<a",    "<style", "<title",  "<b",      "<body", "<br",  "<p"};
  if (body.substr(i).starts_with("<!--")) return true;
  for (std::string_view opening : kOpenings) {
    // Each opening needs one more byte to check: "<b>" matches via "<b" then ">", "<body>" fails
    // on "<b" but matches at "<body", and "<br/>" matches nothing.
    if (body.size() < i + opening.size() + 1) continue;
    if (!equals_ignoring_case(body.substr(i, opening.size()), opening)) continue;
    const char next = body[i + opening.size()];
    if (next == ' ' || next == '>') return true;
  }
  return false;
}

bool starts_like_xml(std::string_view body) {
  std::size_t i = 0;
  while (i < body.size() && is_space(body[i])) ++i;
  return body.substr(i).starts_with("<?xml");
}

}  // namespace

std::string content_type_for(std::string_view path, std::string_view body) {
  const std::string extension = extension_of(path);
  if (extension == "svg") return "image/svg+xml";
  // The PNG signature is tested at byte 0 only, without skipping white space.
  if (body.starts_with("\x89PNG\r\n\x1a\n")) return "image/png";
  if (starts_like_xml(body)) return "text/xml";
  if (starts_like_html(body)) return "text/html";
  return by_extension(extension);
}

}  // namespace veltrane
