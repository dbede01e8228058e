// The web page's script, a part of its own between the tree (WebPageScript.cpp) and the search
// (WebPageSearch.cpp), in the function the first part opened: how names, numbers, sizes and
// dates are shown. Only function declarations: they are hoisted to the top of that function, so
// the first part draws with them before this part's place in the text is reached.
//
// Only ASCII here: the few signs the page shows are \u escapes.

#include "WebPageAssets.h"

namespace ravelmark {

namespace {

// These helpers run while the first part is drawing, before a const or let at this level would
// have its value, so each keeps its table or pattern inside itself. grouped also takes a string of
// digits, so a size past 2^53 or the byte total gets its commas without being rounded. sizeText
// keeps about three digits: 1536 is "1.50 KiB", 10240 is "10.0 KiB", and division stops at EiB
// however large the value. dateText gives an empty text when the listing's time is absent or past
// what a Date can hold.
constexpr std::string_view kScript = R"script(
// --- How numbers, sizes and dates are shown ---
function grouped(number) {
  return String(number).replace(/\B(?=(\d{3})+(?!\d))/g, ',');
}
function sizeText(bytes) {
  if (bytes < 1024) return bytes + ' B';
  const units = ['KiB', 'MiB', 'GiB', 'TiB', 'PiB', 'EiB'];
  let value = bytes / 1024;
  let unit = 0;
  while (value >= 1024 && unit < units.length - 1) { value /= 1024; unit++; }
  const digits = value < 10 ? value.toFixed(2) : value < 100 ? value.toFixed(1) : value.toFixed(0);
  return digits + ' ' + units[unit];
}
function two(number) { return number < 10 ? '0' + number : String(number); }
// The wall-clock time where the item was changed, written as UTC so that the reader's own
// time zone does not move it.
function dateText(localSeconds) {
  const date = new Date(localSeconds * 1000);
  if (isNaN(date.getTime())) return '';
  const year = date.getUTCFullYear();
  const yearText = (year < 0 ? '-' : '') + String(Math.abs(year)).padStart(4, '0');
  return yearText + '-' + two(date.getUTCMonth() + 1) + '-' + two(date.getUTCDate()) + ' ' +
    two(date.getUTCHours()) + ':' + two(date.getUTCMinutes()) + ':' + two(date.getUTCSeconds());
}
function offsetText(seconds) {
  const minutes = Math.floor(Math.abs(seconds) / 60);
  return (seconds < 0 ? '-' : '+') + two(Math.floor(minutes / 60)) + ':' + two(minutes % 60);
}
function itemsText(count) { return count === 1 ? '1 item' : grouped(count) + ' items'; }
function bytesText(count) { return Number(count) === 1 ? '1 byte' : grouped(count) + ' bytes'; }

function cell(className, text) {
  const span = document.createElement('span');
  span.className = className;
  span.textContent = text;
  return span;
}

// --- How a name is shown ---
// A name (or a path, a link's target) is shown so that it cannot pass for another: isolated in
// a <bdi>, so that its right-to-left characters cannot reorder the text around it; each
// bidirectional control in it a visible mark instead of acting (so that "evil<RLO>txt.exe" does
// not show as "evilexe.txt"); its leading and trailing spaces visible.
function bidiControlName(c) {
  switch (c) {
    case '\u061c': return 'ALM';
    case '\u200e': return 'LRM';
    case '\u200f': return 'RLM';
    case '\u202a': return 'LRE';
    case '\u202b': return 'RLE';
    case '\u202c': return 'PDF';
    case '\u202d': return 'LRO';
    case '\u202e': return 'RLO';
    case '\u2066': return 'LRI';
    case '\u2067': return 'RLI';
    case '\u2068': return 'FSI';
    case '\u2069': return 'PDI';
  }
  return null;
}
function mark(text, title) {
  const span = document.createElement('span');
  span.className = 'mark';
  span.textContent = text;
  span.title = title;
  return span;
}
function appendShownText(element, text) {
  const body = text.replace(/^ +| +$/g, '');
  const lead = body === '' ? text.length : text.indexOf(body);
  const trail = text.length - lead - body.length;
  const controls = /[\u061c\u200e\u200f\u202a-\u202e\u2066-\u2069]/g;
  if (lead === 0 && trail === 0 && body.search(controls) < 0) {
    element.append(text);
    return;
  }
  for (let k = 0; k < lead; k++) element.appendChild(mark('\u2423', 'a space'));
  let from = 0;
  for (const found of body.matchAll(controls)) {
    if (found.index > from) element.append(body.slice(from, found.index));
    const c = found[0];
    element.appendChild(mark(bidiControlName(c), 'U+' + c.charCodeAt(0).toString(16).toUpperCase() +
                                                 ', a bidirectional control'));
    from = found.index + 1;
  }
  if (from < body.length) element.append(body.slice(from));
  for (let k = 0; k < trail; k++) element.appendChild(mark('\u2423', 'a space'));
}
function nameCell(className, text) {
  const bdi = document.createElement('bdi');
  if (className !== '') bdi.className = className;
  appendShownText(bdi, text);
  return bdi;
}
)script";

} // namespace

// The text goes into the page as it stands, between the tree's and the search's, so it must keep
// to declarations that fit inside their function. offsetText takes the sign apart before dividing:
// -5400 seconds becomes 90 minutes and shows as "-01:30".
std::string_view WebPageNamesScript() noexcept {
    return kScript;
}

} // namespace ravelmark
